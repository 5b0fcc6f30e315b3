#include "contextual/platform/raster.hh"

#include <algorithm>
#include <cstring>
#include <new>

namespace vorn {
namespace contextual {
namespace platform {

namespace {

constexpr Pixel alpha_of(Pixel p) { return p >> 24; }

/// Channel `shift` of `p`.
constexpr Pixel channel(Pixel p, int shift) { return (p >> shift) & 0xffu; }

/// `source` (straight alpha) over `target` (premultiplied), premultiplied.
Pixel blend_over(Pixel source, Pixel target) {
  const Pixel a = alpha_of(source);
  Pixel result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const Pixel value = (channel(source, shift) * a + channel(target, shift) * (255 - a)) / 255;
    result |= value << shift;
  }
  const Pixel alpha = a + alpha_of(target) * (255 - a) / 255;
  return result | (alpha << 24);
}

bool has_own_alpha(const Bitmap& colour) {
  return std::any_of(colour.pixels.begin(), colour.pixels.end(),
                     [](Pixel p) { return alpha_of(p) != 0; });
}

}  // namespace

std::unique_ptr<Bitmap> create_dib_section(const BitmapInfoHeader& header) {
  const int width = header.width;
  const int height = header.height < 0 ? -header.height : header.height;
  if (width <= 0 || height <= 0 || header.bit_count != 32) return nullptr;
  std::unique_ptr<Bitmap> bitmap(new (std::nothrow) Bitmap);
  if (!bitmap) return nullptr;
  try {
    bitmap->pixels.assign(static_cast<std::size_t>(width) * height, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  bitmap->width = width;
  bitmap->height = height;
  bitmap->stride = width;
  return bitmap;
}

bool draw_icon(Pixel* pixels, int stride, const Icon& icon, int width, int height) {
  const Bitmap& colour = icon.colour;
  if (width <= 0 || height <= 0 || colour.width <= 0 || colour.height <= 0) return false;
  if (!icon.mask.pixels.empty() &&
      (icon.mask.width != colour.width || icon.mask.height != colour.height))
    return false;
  const bool sized = colour.width == width && colour.height == height;
  const Bitmap picture = sized ? colour : scale(colour, width, height);
  if (has_own_alpha(picture)) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        Pixel& target = pixels[static_cast<std::size_t>(y) * stride + x];
        target = blend_over(picture.at(x, y), target);
      }
    return true;
  }
  const bool masked = !icon.mask.pixels.empty();
  const Bitmap mask = !masked || sized ? icon.mask : scale(icon.mask, width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Pixel& target = pixels[static_cast<std::size_t>(y) * stride + x];
      const bool keep = masked && mask.at(x, y) != 0;
      target = (keep ? target : 0) ^ picture.at(x, y);
    }
  return true;
}

int get_bitmap_rows(const Bitmap& bitmap, int width, int height, Pixel* rows) {
  if (bitmap.width != width || width <= 0) return 0;
  const int count = std::min(height, bitmap.height);
  for (int y = 0; y < count; ++y)
    std::memcpy(rows + static_cast<std::size_t>(y) * width,
                bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.stride,
                sizeof(Pixel) * static_cast<std::size_t>(width));
  return std::max(count, 0);
}

Bitmap scale(const Bitmap& source, int width, int height) {
  Bitmap result;
  result.width = width;
  result.height = height;
  result.stride = width;
  result.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  if (source.width <= 0 || source.height <= 0) return result;
  const bool weighted = has_own_alpha(source);
  for (int y = 0; y < height; ++y) {
    const int top = y * source.height / height;
    const int bottom = std::max(top + 1, (y + 1) * source.height / height);
    for (int x = 0; x < width; ++x) {
      const int left = x * source.width / width;
      const int right = std::max(left + 1, (x + 1) * source.width / width);
      // Colours are weighted by their alpha so that transparent pixels do not
      // darken the edges; a picture without alpha is weighted evenly.
      std::uint64_t sums[3] = {0, 0, 0};
      std::uint64_t alpha = 0, weight = 0, count = 0;
      for (int sy = top; sy < bottom; ++sy)
        for (int sx = left; sx < right; ++sx) {
          const Pixel p = source.at(sx, sy);
          const Pixel w = weighted ? alpha_of(p) : 1;
          for (int c = 0; c < 3; ++c) sums[c] += channel(p, 8 * c) * w;
          alpha += alpha_of(p);
          weight += w;
          ++count;
        }
      Pixel p = static_cast<Pixel>(alpha / count) << 24;
      if (weight != 0)
        for (int c = 0; c < 3; ++c) p |= static_cast<Pixel>(sums[c] / weight) << (8 * c);
      result.at(x, y) = p;
    }
  }
  return result;
}

// The built-in buffered painting.

struct PaintBuffer {
  Bitmap* target = nullptr;
  Rect area;
  Bitmap pixels;
};

namespace {

PaintBuffer* begin_buffered_paint(Bitmap& target, const Rect& area, BufferFormat,
                                  const PaintParams& params) {
  if (area.width() <= 0 || area.height() <= 0 || area.left < 0 || area.top < 0 ||
      area.right > target.width || area.bottom > target.height)
    return nullptr;
  std::unique_ptr<PaintBuffer> buffer(new (std::nothrow) PaintBuffer);
  if (!buffer) return nullptr;
  try {
    buffer->pixels.width = area.width();
    buffer->pixels.height = area.height();
    buffer->pixels.stride = area.width();
    buffer->pixels.pixels.assign(static_cast<std::size_t>(area.width()) * area.height(), 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if ((params.flags & BPPF_ERASE) == 0)
    for (int y = 0; y < area.height(); ++y)
      for (int x = 0; x < area.width(); ++x)
        buffer->pixels.at(x, y) = target.at(area.left + x, area.top + y);
  buffer->target = &target;
  buffer->area = area;
  return buffer.release();
}

HRESULT get_buffered_paint_bits(PaintBuffer* buffer, Pixel** bits, int* stride) {
  if (buffer == nullptr || bits == nullptr || stride == nullptr) return E_INVALIDARG;
  *bits = buffer->pixels.pixels.data();
  *stride = buffer->pixels.stride;
  return S_OK;
}

HRESULT end_buffered_paint(PaintBuffer* buffer, bool update_target) {
  if (buffer == nullptr) return E_INVALIDARG;
  std::unique_ptr<PaintBuffer> owned(buffer);
  if (update_target)
    for (int y = 0; y < owned->area.height(); ++y)
      for (int x = 0; x < owned->area.width(); ++x)
        owned->target->at(owned->area.left + x, owned->area.top + y) = owned->pixels.at(x, y);
  return S_OK;
}

const ThemeLibrary::Entry built_in_entries[] = {
    {"BeginBufferedPaint", reinterpret_cast<AnyFunction>(&begin_buffered_paint)},
    {"GetBufferedPaintBits", reinterpret_cast<AnyFunction>(&get_buffered_paint_bits)},
    {"EndBufferedPaint", reinterpret_cast<AnyFunction>(&end_buffered_paint)},
};

const ThemeLibrary built_in = {built_in_entries, 3};

}  // namespace

AnyFunction ThemeLibrary::find(const char* name) const {
  for (int i = 0; i < count; ++i)
    if (std::strcmp(entries[i].name, name) == 0) return entries[i].function;
  return nullptr;
}

const ThemeLibrary& built_in_theme_library() { return built_in; }

}  // namespace platform
}  // namespace contextual
}  // namespace vorn
