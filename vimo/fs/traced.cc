#include "vimo/fs/traced.hh"

#include <boost/filesystem/operations.hpp>

#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/path.hh"

VIMO_LOG_COMPONENT("vimo.fs.traced");

namespace bfs = boost::filesystem;

namespace vimo {
namespace fs {
namespace traced {

namespace {
const char* answer(bool yes) { return yes ? "yes" : "no"; }
}  // namespace

std::string current_path() {
  VIMO_LOG(2, "current directory: %s", bfs::current_path());
  return bfs::current_path().string();
}

std::string absolute(const std::string& path, bool canonical) {
  return canonical ? bfs::canonical(path, bfs::current_path()).string()
                   : bfs::absolute(path, bfs::current_path()).string();
}

bool exists(const std::string& path) {
  const bool result = fs::exists(path);
  VIMO_LOG(2, "%s exists: %s", path, answer(result));
  return result;
}

bool is_absolute(const std::string& path) {
  const bool result = bfs::path(path).is_absolute();
  VIMO_LOG(2, "%s is absolute: %s", path, answer(result));
  return result;
}

bool is_directory(const std::string& path) {
  const bool result = bfs::is_directory(bfs::status(path));
  VIMO_LOG(2, "%s is a directory: %s", path, answer(result));
  return result;
}

bool symlink_status_known(const std::string& path) {
  boost::system::error_code error;
  const bool result = bfs::symlink_status(path, error).type() != bfs::status_error;
  VIMO_LOG(2, "%s has a known status: %s", path, answer(result));
  return result;
}

void create_directory(const std::string& path) {
  VIMO_LOG(2, "create directory %s", path);
  bfs::create_directory(path);
}

void create_directories(const std::string& path) {
  VIMO_LOG(2, "create directories %s", path);
  bfs::create_directories(path);
}

void remove_directory(const std::string& path) {
  VIMO_LOG(2, "remove directory %s", path);
  if (!is_directory(path)) throw Error(path + " is not a directory");
  bfs::remove_all(path);
}

void create_symlink(const std::string& target, const std::string& link) {
  VIMO_LOG(2, "create link %s to %s", link, target);
  bfs::create_symlink(target, link);
}

}  // namespace traced
}  // namespace fs
}  // namespace vimo
