#pragma once
// Pictures for menu entries: 32-bit pixel rasters, icons with their masks,
// and the buffered painting the menu bitmap is drawn with. A small raster
// layer of the extension's own; nothing here talks to a display.

#include <cstdint>
#include <memory>
#include <vector>

#include "contextual/platform/com.hh"

namespace vorn {
namespace contextual {
namespace platform {

/// Pixel is one 32-bit pixel: alpha in the top byte, then red, green, blue.
using Pixel = std::uint32_t;

struct Size {
  int width = 0;
  int height = 0;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

/// Bitmap is a 32-bit picture of `width` by `height` pixels in rows of
/// `stride` pixels, top row first.
struct Bitmap {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<Pixel> pixels;

  Pixel& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * stride + x]; }
  Pixel at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * stride + x]; }
};

/// Icon is a picture with its mask: `colour` carries alpha of its own when
/// any of its alpha bytes is set; a non-zero `mask` pixel marks a
/// transparent pixel. An empty mask means the icon has none.
struct Icon {
  Bitmap colour;
  Bitmap mask;
};

/// The fields of a bitmap description that the extension fills.
struct BitmapInfoHeader {
  std::uint32_t size = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;  ///< positive: rows bottom-up
  std::uint16_t planes = 0;
  std::uint16_t bit_count = 0;
  std::uint32_t compression = 0;
  std::uint32_t size_image = 0;
  std::int32_t x_pels_per_meter = 0;
  std::int32_t y_pels_per_meter = 0;
  std::uint32_t colours_used = 0;
  std::uint32_t colours_important = 0;
};
constexpr std::uint32_t bitmap_info_header_size = 40;
constexpr std::uint32_t BI_RGB = 0;

/// A 32-bit bitmap of the size the header describes, all pixels 0; null
/// for a size of 0 or less, another bit count than 32, or no memory.
std::unique_ptr<Bitmap> create_dib_section(const BitmapInfoHeader& header);

/// Draws `icon`, scaled to `width` by `height`, at the top left of the
/// pixels: an icon with alpha is blended over them (premultiplied), one
/// without is masked and then combined with its colour as icons are. False,
/// and nothing drawn, when the icon is empty, its mask does not match its
/// picture, or the size is 0 or less.
bool draw_icon(Pixel* pixels, int stride, const Icon& icon, int width, int height);

/// Copies `height` rows of `width` pixels of `bitmap` into `rows` (packed);
/// returns the number of rows copied, fewer than `height` when the bitmap
/// has fewer, 0 when its width differs.
int get_bitmap_rows(const Bitmap& bitmap, int width, int height, Pixel* rows);

/// `source` scaled to `width` by `height` by averaging (alpha-weighted).
Bitmap scale(const Bitmap& source, int width, int height);

// Buffered painting: a paint buffer over part of a target bitmap, drawn into
// and then copied onto the target.

constexpr std::uint32_t BPPF_ERASE = 0x1;
enum class BufferFormat { compatible_bitmap, device_independent };
constexpr std::uint8_t AC_SRC_OVER = 0x00;
constexpr std::uint8_t AC_SRC_ALPHA = 0x01;

struct BlendFunction {
  std::uint8_t operation = AC_SRC_OVER;
  std::uint8_t flags = 0;
  std::uint8_t constant_alpha = 255;
  std::uint8_t alpha_format = 0;
};

struct PaintParams {
  std::uint32_t size = sizeof(PaintParams);
  std::uint32_t flags = 0;
  const Rect* exclude = nullptr;
  const BlendFunction* blend = nullptr;
};

struct PaintBuffer;

using BeginBufferedPaintFunction = PaintBuffer* (*)(Bitmap& target, const Rect& area,
                                                    BufferFormat format, const PaintParams& params);
using GetBufferedPaintBitsFunction = HRESULT (*)(PaintBuffer* buffer, Pixel** bits, int* stride);
using EndBufferedPaintFunction = HRESULT (*)(PaintBuffer* buffer, bool update_target);

/// The type a looked-up function is kept as until it is cast back to its own.
using AnyFunction = void (*)();

/// ThemeLibrary is a set of painting functions found by name, as a theme
/// engine offers them; a function it lacks is absent from the table.
struct ThemeLibrary {
  struct Entry {
    const char* name;
    AnyFunction function;
  };
  const Entry* entries = nullptr;
  int count = 0;

  /// The function named `name`, or null.
  AnyFunction find(const char* name) const;
};

/// The extension's own buffered painting: "BeginBufferedPaint",
/// "GetBufferedPaintBits" and "EndBufferedPaint".
const ThemeLibrary& built_in_theme_library();

}  // namespace platform
}  // namespace contextual
}  // namespace vorn
