#include "contextual/resources.hh"

namespace vorn {
namespace contextual {

namespace {

using platform::Bitmap;
using platform::Pixel;

constexpr int artwork_size = 32;

// An upward arrow on a blue disc. '.' is the background, 'o' the disc's
// soft edge, 'b' the disc and 'w' the arrow.
const char* const artwork[artwork_size] = {
    "................................", "............oooooooo............",
    ".........ooobbbbbbbbooo.........", "........obbbbbbbbbbbbbbo........",
    "......oobbbbbbbbbbbbbbbboo......", ".....oobbbbbbbbbbbbbbbbbboo.....",
    "....oobbbbbbbbbwwbbbbbbbbboo....", "....obbbbbbbbbwwwwbbbbbbbbbo....",
    "...obbbbbbbbbwwwwwwbbbbbbbbbo...", "..obbbbbbbbbwwwwwwwwbbbbbbbbbo..",
    "..obbbbbbbbwwwwwwwwwwbbbbbbbbo..", "..obbbbbbbwwwwwwwwwwwwbbbbbbbo..",
    ".obbbbbbbwwwwwwwwwwwwwwbbbbbbbo.", ".obbbbbbwwwwwwwwwwwwwwwwbbbbbbo.",
    ".obbbbbbbbbbbbwwwwbbbbbbbbbbbbo.", ".obbbbbbbbbbbbwwwwbbbbbbbbbbbbo.",
    ".obbbbbbbbbbbbwwwwbbbbbbbbbbbbo.", ".obbbbbbbbbbbbwwwwbbbbbbbbbbbbo.",
    ".obbbbbbbbbbbbwwwwbbbbbbbbbbbbo.", ".obbbbbbbbbbbbwwwwbbbbbbbbbbbbo.",
    "..obbbbbbbbbbbwwwwbbbbbbbbbbbo..", "..obbbbbbbbbbbwwwwbbbbbbbbbbbo..",
    "..obbbbbbbbbbbwwwwbbbbbbbbbbbo..", "...obbbbbbbbbbwwwwbbbbbbbbbbo...",
    "....obbbbbbbbbwwwwbbbbbbbbbo....", "....oobbbbbbbbbbbbbbbbbbbboo....",
    ".....oobbbbbbbbbbbbbbbbbboo.....", "......oobbbbbbbbbbbbbbbboo......",
    "........obbbbbbbbbbbbbbo........", ".........ooobbbbbbbbooo.........",
    "............oooooooo............", "................................",
};

constexpr Pixel disc = 0x1e6fd9;
constexpr Pixel arrow = 0xffffff;
/// The bitmap's background, which its loader makes transparent.
constexpr Pixel bitmap_background = 0xc0c0c0;

/// The artwork as a picture: with alpha (the icon) or opaque on its
/// background colour (the bitmap).
Bitmap draw_artwork(bool with_alpha) {
  Bitmap picture;
  picture.width = picture.height = picture.stride = artwork_size;
  picture.pixels.resize(artwork_size * artwork_size);
  for (int y = 0; y < artwork_size; ++y)
    for (int x = 0; x < artwork_size; ++x) {
      Pixel& p = picture.at(x, y);
      switch (artwork[y][x]) {
        case 'o':
          p = with_alpha ? (0x80u << 24 | disc) : disc;
          break;
        case 'b':
          p = with_alpha ? (0xffu << 24 | disc) : disc;
          break;
        case 'w':
          p = with_alpha ? (0xffu << 24 | arrow) : arrow;
          break;
        default:
          p = with_alpha ? 0 : bitmap_background;
      }
    }
  return picture;
}

}  // namespace

std::unique_ptr<Bitmap> load_bitmap_resource(int id, int width, int height, bool transparent) {
  if (id != menu_bitmap_resource || width <= 0 || height <= 0) return nullptr;
  auto bitmap = std::make_unique<Bitmap>(platform::scale(draw_artwork(false), width, height));
  const Pixel key = bitmap->at(0, 0) & 0xffffff;
  for (Pixel& p : bitmap->pixels) p = transparent && (p & 0xffffff) == key ? 0 : (p | 0xff000000u);
  return bitmap;
}

std::unique_ptr<platform::Icon> load_icon_resource(int id, int width, int height) {
  if (id != menu_icon_resource || width <= 0 || height <= 0) return nullptr;
  auto icon = std::make_unique<platform::Icon>();
  icon->colour = platform::scale(draw_artwork(true), width, height);
  icon->mask = icon->colour;
  for (Pixel& p : icon->mask.pixels) p = (p >> 24) == 0 ? 0xffffffu : 0;
  return icon;
}

}  // namespace contextual
}  // namespace vorn
