#pragma once
// Path helpers: existence, size of a tree, making a tree writable, joining
// pieces, and the user's home directory.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace vimo {
namespace fs {

/// Whether the path names something, links followed.
bool exists(const std::string& path);
bool exists(const boost::filesystem::path& path);

/// The size in bytes of a file, or of every file below a directory, links
/// followed. A link that leads back into a directory being walked is left
/// out, so a cycle of links ends. Throws filesystem_error for a missing
/// path or an entry that cannot be listed or sized.
std::uint64_t total_size(const std::string& path);
std::uint64_t total_size(const boost::filesystem::path& path);

/// Adds the owner-write permission to every entry below root (not root
/// itself). Symbolic links are neither followed nor changed, so nothing
/// outside the tree is touched. A root that cannot be walked is ignored and
/// per-entry failures are logged as warnings.
void make_writable(const boost::filesystem::path& root);

/// Joins the non-empty pieces with the separator, never doubling it. At
/// least one piece is required.
std::string join(const std::vector<std::string>& pieces);
std::string join(const std::string& a, const std::string& b);
std::string join(const std::string& a, const char* b);

}  // namespace fs

namespace os {

/// $HOME, else the home directory of the user's password entry.
boost::filesystem::path home_directory();

}  // namespace os
}  // namespace vimo
