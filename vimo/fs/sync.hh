#pragma once
// Making what was done to a folder's names last.

#include <boost/filesystem/path.hpp>

namespace vimo {
namespace fs {

/// Syncs the folder `directory` (the current one when empty), so that a
/// rename, a new file or a removal in it lasts a power cut. A file system
/// that cannot sync a folder (EINVAL) keeps what it keeps; any other failure
/// throws boost::filesystem::filesystem_error.
void sync_directory(const boost::filesystem::path& directory);

}  // namespace fs
}  // namespace vimo
