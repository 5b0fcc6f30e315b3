#pragma once
// Named limits of the extension.

#include <cstddef>

namespace vorn {
namespace contextual {
namespace limits {

/// The install-directory file holds at most this many bytes; a longer one is
/// refused, never cut.
constexpr std::size_t install_file_bytes = 512;

/// Width and height of the menu entries' picture.
constexpr int menu_picture_size = 16;

}  // namespace limits
}  // namespace contextual
}  // namespace vorn
