#include "vimo/fs/path.hh"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>

#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/operations.hpp>

#include "vimo/core/assert.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/detail/system_error.hh"
#include "vimo/limits.hh"

VIMO_LOG_COMPONENT("vimo.fs.Path");

namespace bfs = boost::filesystem;

namespace vimo {
namespace fs {

bool exists(const std::string& path) { return fs::exists(bfs::path(path)); }

bool exists(const bfs::path& path) {
  boost::system::error_code error;
  const auto status = bfs::status(path, error);
  return status.type() != bfs::file_not_found && status.type() != bfs::status_error;
}

namespace {

using Identity = std::pair<dev_t, ino_t>;

std::uint64_t tree_size(const bfs::path& path, std::set<Identity>& walking) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    detail::throw_system_error("unable to query the size of", path, errno);
  if (!S_ISDIR(st.st_mode)) return std::uint64_t(st.st_size);
  const Identity self(st.st_dev, st.st_ino);
  if (walking.count(self) || walking.size() >= limits::total_size_depth) {
    VIMO_WARNING("%s leads back into a directory being sized, left out", path);
    return 0;
  }
  walking.insert(self);
  boost::system::error_code error;
  bfs::directory_iterator it(path, error);
  if (error) throw bfs::filesystem_error("unable to list directory", path, error);
  std::uint64_t sum = 0;
  for (; it != bfs::directory_iterator(); it.increment(error)) {
    if (error) throw bfs::filesystem_error("unable to list directory", path, error);
    sum += tree_size(it->path(), walking);
  }
  if (error) throw bfs::filesystem_error("unable to list directory", path, error);
  walking.erase(self);
  return sum;
}

}  // namespace

std::uint64_t total_size(const std::string& path) { return total_size(bfs::path(path)); }

std::uint64_t total_size(const bfs::path& path) {
  if (!fs::exists(path))
    detail::throw_system_error("no such file or directory to size", path, ENOENT);
  std::set<Identity> walking;
  return tree_size(path, walking);
}

void make_writable(const bfs::path& root) {
  VIMO_LOG(2, "make %s writable", root);
  boost::system::error_code error;
  bfs::recursive_directory_iterator it(root, error);
  if (error) return;
  for (; it != bfs::recursive_directory_iterator(); it.increment(error)) {
    if (error) throw bfs::filesystem_error("unable to walk", root, error);
    // A link's own permissions mean nothing on Linux, and changing its
    // target could reach outside the tree.
    const auto status = it->symlink_status();
    if (bfs::is_symlink(status)) continue;
    const auto before = status.permissions();
    if (before & bfs::owner_write) continue;
    boost::system::error_code change;
    bfs::permissions(it->path(), bfs::add_perms | bfs::owner_write, change);
    if (change) {
      VIMO_WARNING("unable to make %s writable: %s", it->path(), change.message());
      continue;
    }
    VIMO_LOG(4, "%s: permissions %o to %o", it->path(), int(before),
             int(bfs::symlink_status(it->path()).permissions()));
  }
  if (error) throw bfs::filesystem_error("unable to walk", root, error);
}

std::string join(const std::vector<std::string>& pieces) {
  VIMO_ASSERT_MSG(pieces.size() > 0, "pieces.size() > 0 failed with %s", pieces.size());
  bfs::path result(pieces.front());
  for (std::size_t i = 1; i < pieces.size(); ++i)
    if (!pieces[i].empty()) result /= pieces[i];
  return result.string();
}

std::string join(const std::string& a, const std::string& b) {
  return join(std::vector<std::string>{a, b});
}

std::string join(const std::string& a, const char* b) {
  return join(std::vector<std::string>{a, b});
}

}  // namespace fs

namespace os {

bfs::path home_directory() {
  const std::string home = getenv("HOME", "");
  if (!home.empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string storage(size > 0 ? std::size_t(size) : 16384, '\0');
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, &storage[0], storage.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  throw Error(
      "no home directory: HOME is unset and the user has no "
      "password entry");
}

}  // namespace os
}  // namespace vimo
