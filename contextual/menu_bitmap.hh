#pragma once
// The menu entries' picture: the module's icon turned into a 32-bit bitmap
// with premultiplied alpha, which a menu draws with smooth edges, or else
// the plain bitmap resource.

#include <memory>

#include "contextual/platform/raster.hh"

namespace vorn {
namespace contextual {

/// ThemeFunctions are the three buffered-painting functions one conversion
/// found; they belong to it alone and are forgotten when it ends.
struct ThemeFunctions {
  platform::BeginBufferedPaintFunction begin = nullptr;
  platform::GetBufferedPaintBitsFunction get_bits = nullptr;
  platform::EndBufferedPaintFunction end = nullptr;

  ThemeFunctions() = default;
  ~ThemeFunctions();
  ThemeFunctions(const ThemeFunctions&) = delete;
  ThemeFunctions& operator=(const ThemeFunctions&) = delete;
};

/// Looks the three functions up in `library`; true when all were found,
/// else none is kept.
bool load_theme_functions(ThemeFunctions& functions, const platform::ThemeLibrary& library);
/// Forgets the functions.
void unload_theme_functions(ThemeFunctions& functions);

/// `icon` drawn at `width` by `height` into a new 32-bit bitmap with
/// premultiplied alpha; null for a null icon or any failure.
std::unique_ptr<platform::Bitmap> icon_to_bitmap(const ThemeFunctions& functions,
                                                 const platform::Icon* icon, int width, int height);

/// A 32-bit bitmap of `size` and its pixels; S_OK, or E_OUTOFMEMORY when
/// none was made.
platform::HRESULT create_32bit_bitmap(platform::Size size,
                                      std::unique_ptr<platform::Bitmap>& bitmap,
                                      platform::Pixel** bits);

/// Makes the paint buffer's pixels premultiplied: an icon with alpha of its
/// own is left as drawn, one without gets its mask applied.
platform::HRESULT convert_buffer_to_pargb32(const ThemeFunctions& functions,
                                            platform::PaintBuffer* buffer,
                                            const platform::Icon& icon, platform::Size size);

/// Applies `mask` to `pixels` (rows of `row_width`): a set mask pixel makes
/// the pixel fully transparent, a clear one makes it opaque with its colour.
/// S_OK, E_OUTOFMEMORY, or E_UNEXPECTED when the mask has fewer rows.
platform::HRESULT convert_to_pargb32(platform::Pixel* pixels, const platform::Bitmap& mask,
                                     platform::Size size, int row_width);

/// Whether any pixel of `size` (rows of `row_width`) has a non-zero alpha.
bool has_alpha(const platform::Pixel* pixels, platform::Size size, int row_width);

/// Fills `header` for a picture of `width` by `height` (rows bottom-up) of
/// `bit_count` bits per pixel, uncompressed.
void init_bitmap_info_header(platform::BitmapInfoHeader& header, int width, int height,
                             int bit_count);

/// The entries' picture: the icon converted with `library`'s buffered
/// painting, or the bitmap resource when that is not available or fails.
std::unique_ptr<platform::Bitmap> make_menu_bitmap(const platform::ThemeLibrary& library);

}  // namespace contextual
}  // namespace vorn
