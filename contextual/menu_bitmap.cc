/*
 * Produces the picture shown beside the menu entries. make_menu_bitmap loads a ready bitmap and an
 * icon, and prefers the icon drawn through the buffered-paint functions when all of them are
 * found. The drawn pixels must end up with an alpha channel: they keep the one the icon brought,
 * or get one from the icon's mask. Any failure on that path falls back to the ready bitmap.
 */
#include "contextual/menu_bitmap.hh"

#include <new>
#include <vector>

#include "contextual/limits.hh"
#include "contextual/resources.hh"

namespace vorn {
namespace contextual {

using namespace platform;

ThemeFunctions::~ThemeFunctions() { unload_theme_functions(*this); }

bool load_theme_functions(ThemeFunctions& functions, const ThemeLibrary& library) {
  functions.begin =
      reinterpret_cast<BeginBufferedPaintFunction>(library.find("BeginBufferedPaint"));
  functions.get_bits =
      reinterpret_cast<GetBufferedPaintBitsFunction>(library.find("GetBufferedPaintBits"));
  functions.end = reinterpret_cast<EndBufferedPaintFunction>(library.find("EndBufferedPaint"));
  // All three or none: a partly filled table is cleared, so callers need only look at the result.
  if (functions.begin != nullptr && functions.get_bits != nullptr && functions.end != nullptr)
    return true;
  unload_theme_functions(functions);
  return false;
}

void unload_theme_functions(ThemeFunctions& functions) {
  functions.begin = nullptr;
  functions.get_bits = nullptr;
  functions.end = nullptr;
}

void init_bitmap_info_header(BitmapInfoHeader& header, int width, int height, int bit_count) {
  // Starting from a fresh header resets the fields not set below, whatever the caller's held
  // before.
  header = BitmapInfoHeader();
  header.size = bitmap_info_header_size;
  header.width = width;
  header.height = height;
  header.planes = 1;
  header.bit_count = static_cast<std::uint16_t>(bit_count);
  header.compression = BI_RGB;
}

HRESULT create_32bit_bitmap(Size size, std::unique_ptr<Bitmap>& bitmap, Pixel** bits) {
  BitmapInfoHeader header;
  init_bitmap_info_header(header, size.width, size.height, 32);
  bitmap = create_dib_section(header);
  if (!bitmap) return E_OUTOFMEMORY;
  // The pointer leads into the bitmap's own pixels and is valid only while that bitmap lives.
  if (bits != nullptr) *bits = bitmap->pixels.data();
  return S_OK;
}

// The top byte is alpha, so any value above 0x00ffffff has some: 0x01000000 counts, 0x00ffffff
// does not. row_width is the step between rows in pixels and may exceed the width.
bool has_alpha(const Pixel* pixels, Size size, int row_width) {
  for (int y = 0; y < size.height; ++y, pixels += row_width)
    for (int x = 0; x < size.width; ++x)
      if (pixels[x] > 0x00ffffffu) return true;
  return false;
}

HRESULT convert_to_pargb32(Pixel* pixels, const Bitmap& mask, Size size, int row_width) {
  std::vector<Pixel> rows;
  try {
    // Widened before multiplying, so that the product is not computed in int.
    rows.resize(static_cast<std::size_t>(size.width) * size.height);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (get_bitmap_rows(mask, size.width, size.height, rows.data()) < size.height)
    return E_UNEXPECTED;
  const Pixel* row = rows.data();
  // The two steps differ because the mask rows are packed while the buffer's may be padded. A set
  // mask pixel becomes 0, fully transparent; otherwise 0x00123456 becomes 0xff123456, opaque.
  for (int y = 0; y < size.height; ++y, pixels += row_width, row += size.width)
    for (int x = 0; x < size.width; ++x) pixels[x] = row[x] != 0 ? 0 : (pixels[x] | 0xff000000u);
  return S_OK;
}

HRESULT convert_buffer_to_pargb32(const ThemeFunctions& functions, PaintBuffer* buffer,
                                  const Icon& icon, Size size) {
  Pixel* pixels = nullptr;
  int row_width = 0;
  const HRESULT result = functions.get_bits(buffer, &pixels, &row_width);
  if (failed(result)) return result;
  // An icon with its own alpha is left alone; applying the mask would make its half-transparent
  // pixels opaque.
  if (has_alpha(pixels, size, row_width)) return S_OK;
  // The icon's own bitmaps; an icon without a picture has nothing to give.
  if (icon.colour.pixels.empty()) return S_OK;
  if (icon.mask.pixels.empty()) return S_OK;
  return convert_to_pargb32(pixels, icon.mask, size, row_width);
}

std::unique_ptr<Bitmap> icon_to_bitmap(const ThemeFunctions& functions, const Icon* icon, int width,
                                       int height) {
  if (icon == nullptr) return nullptr;
  const Rect area{0, 0, width, height};
  const Size size{width, height};
  std::unique_ptr<Bitmap> bitmap;
  Pixel* bits = nullptr;
  if (failed(create_32bit_bitmap(size, bitmap, &bits))) return nullptr;

  // params keeps only a pointer to this, so it must live until begin has returned.
  const BlendFunction blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  PaintParams params;
  params.flags = BPPF_ERASE;
  params.blend = &blend;
  PaintBuffer* buffer = functions.begin(*bitmap, area, BufferFormat::device_independent, params);
  if (buffer == nullptr) return nullptr;

  // Stays a failure unless both the pixel request and the drawing succeed.
  HRESULT result = E_FAIL;
  Pixel* pixels = nullptr;
  int row_width = 0;
  if (succeeded(functions.get_bits(buffer, &pixels, &row_width)) &&
      draw_icon(pixels, row_width, *icon, width, height))
    result = convert_buffer_to_pargb32(functions, buffer, *icon, size);
  // Called on every path once begin has succeeded, hence no early return in between. Passing true
  // copies the buffer into the bitmap, so this must come before the bitmap is handed out.
  functions.end(buffer, true);
  return succeeded(result) ? std::move(bitmap) : nullptr;
}

std::unique_ptr<Bitmap> make_menu_bitmap(const ThemeLibrary& library) {
  const int side = limits::menu_picture_size;
  auto bitmap = load_bitmap_resource(menu_bitmap_resource, side, side, true);
  const auto icon = load_icon_resource(menu_icon_resource, side, side);
  ThemeFunctions functions;
  if (load_theme_functions(functions, library)) {
    // A missing icon needs no test here, as icon_to_bitmap answers null for it and the loaded
    // bitmap stays.
    if (auto converted = icon_to_bitmap(functions, icon.get(), side, side))
      bitmap = std::move(converted);
  }
  return bitmap;
}

}  // namespace contextual
}  // namespace vorn
