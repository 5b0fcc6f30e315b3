#pragma once
// The module's pictures: the menu entries' bitmap and icon.

#include <memory>

#include "contextual/platform/raster.hh"

namespace vorn {
namespace contextual {

/// The bitmap shown beside the entries where no icon conversion is made:
/// 32 by 32 pixels without alpha.
constexpr int menu_bitmap_resource = 100;
/// The entries' icon: 32 by 32 pixels with alpha, and its mask.
constexpr int menu_icon_resource = 101;

/// Bitmap resource `id` scaled to `width` by `height`, opaque; with
/// `transparent` the pixels of the top-left pixel's colour become fully
/// transparent. Null for an unknown id or a size of 0 or less.
std::unique_ptr<platform::Bitmap> load_bitmap_resource(int id, int width, int height,
                                                       bool transparent);

/// Icon resource `id` with its mask, scaled to `width` by `height`. Null for
/// an unknown id or a size of 0 or less.
std::unique_ptr<platform::Icon> load_icon_resource(int id, int width, int height);

}  // namespace contextual
}  // namespace vorn
