#include "vimo/archive/written.hh"

#include <boost/filesystem/operations.hpp>

#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vimo.archive.Written");

namespace bfs = boost::filesystem;

namespace vimo {
namespace archive {
namespace detail {

namespace {

bool present(const bfs::path& path) {
  boost::system::error_code ignored;
  return bfs::exists(bfs::symlink_status(path, ignored));
}

// Directories the archive made unreadable or unwritable (a mode applied at
// the end of the extraction) must be opened up before they can be emptied;
// links are neither followed nor changed.
void open_up(const bfs::path& directory) {
  boost::system::error_code ignored;
  bfs::permissions(directory, bfs::add_perms | bfs::owner_all, ignored);
  for (bfs::directory_iterator it(directory, ignored), end; it != end; it.increment(ignored))
    if (bfs::is_directory(it->symlink_status())) open_up(it->path());
}

}  // namespace

Written::Written(const bfs::path& root) : root_(root) {
  std::vector<bfs::path> missing;
  for (bfs::path at = root_; !at.empty() && !present(at); at = at.parent_path())
    missing.push_back(at);
  created_.assign(missing.rbegin(), missing.rend());
}

Written::~Written() {
  if (kept_) return;
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
    boost::system::error_code error;
    const auto status = bfs::symlink_status(*it, error);
    if (!bfs::exists(status)) continue;
    if (bfs::is_directory(status)) open_up(*it);
    bfs::remove_all(*it, error);
    if (error)
      VIMO_WARNING("cannot remove %s after a failed extraction: %s", *it, error.message());
    else
      VIMO_LOG(2, "removed %s", *it);
  }
}

void Written::make_root() {
  if (!present(root_)) bfs::create_directories(root_);
}

void Written::before_writing(const bfs::path& target) {
  bfs::path at = root_;
  for (const auto& component : target.lexically_relative(root_)) {
    if (component == "." || component.empty()) continue;
    at /= component;
    if (!present(at)) created_.push_back(at);
  }
}

}  // namespace detail
}  // namespace archive
}  // namespace vimo
