#pragma once
// Single file-system operations on narrow path text, each logged at level 2
// so a trace shows what the program did to the disk. Boost's
// filesystem_error propagates unchanged.

#include <string>

namespace vimo {
namespace fs {
namespace traced {

std::string current_path();
/// The absolute form of path against the current directory; with canonical
/// set, links and dot components resolved (the path must exist).
std::string absolute(const std::string& path, bool canonical);
bool exists(const std::string& path);
bool is_absolute(const std::string& path);
bool is_directory(const std::string& path);
/// Whether the status of path, links not followed, is known.
bool symlink_status_known(const std::string& path);
/// An existing directory is no error.
void create_directory(const std::string& path);
void create_directories(const std::string& path);
/// Removes a directory and everything in it; vimo::Error when path is
/// not a directory, which is then left alone.
void remove_directory(const std::string& path);
void create_symlink(const std::string& target, const std::string& link);

}  // namespace traced
}  // namespace fs
}  // namespace vimo
