/*
 * Turns the paths a peer announces into files below one folder, first by string checks, then by
 * opens relative to a descriptor. check_file_list and checked_components throw UnsafeName without
 * touching the disk. unique_destination takes components already split, cleans them and asks the
 * caller's `taken` for a free first name. ConfinedFolder walks from the one root descriptor it
 * holds, folder by folder, and refuses links; it does not look for ".." itself, so its components
 * must have passed checked_components.
 */
#include "engine/machine/received_names.hh"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include <boost/filesystem/operations.hpp>

#include "engine/machine/peer_limits.hh"
#include "vimo/format.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.names");

namespace engine {
namespace transfer {

namespace {
/// Characters no received name keeps.
constexpr const char forbidden[] = ":*?\"<>|";
constexpr const char* collision_pattern = " (%s)";
constexpr const char* partial_suffix = ".part";
constexpr const char* partial_prefix = ".";

[[noreturn]] void system_failure(const char* what, const std::string& path, int error) {
  throw vimo::Error(vimo::format_string("%s %s: %s", what, path, std::strerror(error)));
}

std::string joined(const std::vector<std::string>& components) {
  std::string out;
  for (const auto& c : components) out += (out.empty() ? "" : "/") + c;
  return out;
}

// Closes its descriptor on each way out of a scope, a throw included; a negative value is left
// alone.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

UnsafeName::UnsafeName(const std::string& message) : vimo::Error(message) {}

// "a/b.txt" gives {"a", "b.txt"}. A leading, doubled or trailing '/' yields an empty component and
// is refused, which is how absolute paths fail here.
std::vector<std::string> checked_components(const std::string& path) {
  if (path.empty()) throw UnsafeName("a peer named a file with an empty path");
  if (path.size() > limits::path_max)
    throw UnsafeName(vimo::format_string("a peer named a path of %s bytes", path.size()));
  std::vector<std::string> out;
  std::string::size_type start = 0;
  for (;;) {
    const auto end = path.find('/', start);
    const std::string c = path.substr(start, end == std::string::npos ? end : end - start);
    if (c.empty() || c == "." || c == "..")
      throw UnsafeName(
          vimo::format_string("a peer named the path \"%s\", which leaves its folder", path));
    // The bytes are read as unsigned, so UTF-8 bytes from 0x80 up do not turn negative and pass
    // for control characters.
    for (unsigned char ch : c)
      if (ch < 0x20 || ch == 0x7f) throw UnsafeName("a peer named a path with a control character");
    if (c.size() > limits::component_max)
      throw UnsafeName(vimo::format_string("a peer named a component of %s bytes", c.size()));
    out.push_back(c);
    if (out.size() > limits::depth_max) throw UnsafeName("a peer named a path nested too deep");
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

void check_file_list(const FileList& files, std::uint64_t total_size) {
  if (files.size() > limits::files_max)
    throw UnsafeName(vimo::format_string("a peer announced %s files", files.size()));
  std::set<std::string> paths;
  std::set<std::string> folders;
  std::uint64_t sum = 0;
  for (const auto& file : files) {
    const auto components = checked_components(file.first);
    if (!paths.insert(file.first).second)
      throw UnsafeName(vimo::format_string("a peer named \"%s\" twice", file.first));
    // Collects each folder above the file: "a/b/c" adds "a" and "a/b", but not the file's own
    // path.
    std::string prefix;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
      prefix += (i ? "/" : "") + components[i];
      folders.insert(prefix);
    }
    // Unsigned addition wraps, so a sum smaller than before means overflow; without this test,
    // wrapped sizes could still match total_size.
    if (sum + file.second < sum) throw UnsafeName("a peer announced sizes past 2^64");
    sum += file.second;
  }
  // Runs after the whole list is read, because "a" may come before or after "a/b", and either
  // order must be refused.
  for (const auto& folder : folders)
    if (paths.count(folder))
      throw UnsafeName(vimo::format_string("a peer named \"%s\" as a file and a folder", folder));
  if (sum != total_size)
    throw UnsafeName(vimo::format_string("a peer announced %s bytes in all and files of %s bytes",
                                         total_size, sum));
}

std::string sanitized(const std::string& component) {
  std::string out = component;
  // strchr also finds the terminating NUL of its text, hence the second test. "a:b?.txt" becomes
  // "a-b-.txt"; the length stays the same.
  for (char& c : out)
    if (std::strchr(forbidden, c) && c != '\0') c = '-';
  return out;
}

// "a.txt" becomes ".a.txt.part".
std::string partial_name(const std::string& name) { return partial_prefix + name + partial_suffix; }

ConfinedFolder::ConfinedFolder(const std::string& root) : root_(root) {
  boost::system::error_code error;
  // The error is not looked at here: the open below fails if there is no folder to use, and
  // reports that.
  boost::filesystem::create_directories(root, error);
  fd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) system_failure("cannot open the folder", root, errno);
}

ConfinedFolder::~ConfinedFolder() {
  if (fd_ >= 0) ::close(fd_);
}

// Returns a new descriptor that the caller must close. With one component the loop does not run
// and the result is a duplicate of the root's.
int ConfinedFolder::open_parent(const std::vector<std::string>& components, bool create) const {
  // The loop closes `current` at each step, so it starts from a duplicate and fd_ stays open for
  // later calls.
  int current = ::dup(fd_);
  if (current < 0) system_failure("cannot open the folder", root_, errno);
  std::string where = root_;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    where += "/" + components[i];
    int next =
        ::openat(current, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST means someone else made the folder since the failed open. The second open decides,
      // and still refuses a link put there.
      if (::mkdirat(current, components[i].c_str(), 0700) != 0 && errno != EEXIST) {
        const int e = errno;
        ::close(current);
        system_failure("cannot make the folder", where, e);
      }
      next =
          ::openat(current, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    // close may change errno, so the open's error is kept first.
    const int e = errno;
    ::close(current);
    if (next < 0) system_failure("cannot open the folder", where, e);
    current = next;
  }
  return current;
}

bool ConfinedFolder::exists(const std::vector<std::string>& components) const {
  int parent = -1;
  try {
    parent = open_parent(components, false);
  } catch (const vimo::Error&) {
    // A missing folder holds nothing; a link in the way counts as taken.
    std::vector<std::string> folder = components;
    // For a/b/c this looks at a/b, then a. If "a" is a plain file, a/b cannot be examined but "a"
    // is found not to be a folder, so the name counts as taken.
    while (folder.size() > 1) {
      folder.pop_back();
      struct stat st;
      if (::fstatat(fd_, joined(folder).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          !S_ISDIR(st.st_mode))
        return true;
    }
    return false;
  }
  Descriptor guard{parent};
  struct stat st;
  // Only ENOENT proves the name free; after any other error it counts as taken.
  return ::fstatat(parent, components.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
         errno != ENOENT;
}

int ConfinedFolder::open_file(const std::vector<std::string>& components, bool create) const {
  Descriptor parent{open_parent(components, create)};
  // There is neither O_TRUNC nor O_EXCL: an existing file opens with its bytes in place, even when
  // `create` is set. O_NOFOLLOW covers the last component, as open_parent does the ones before it.
  const int fd = ::openat(parent.fd, components.back().c_str(),
                          O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) system_failure("cannot open the file", root_ + "/" + joined(components), errno);
  struct stat st;
  // Checked on the open descriptor, not on the name, so what was examined is what the caller gets.
  // Devices and pipes are refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw vimo::Error(
        vimo::format_string("%s/%s is not a regular file", root_, joined(components)));
  }
  return fd;
}

bool ConfinedFolder::rename_new(const std::vector<std::string>& from,
                                const std::vector<std::string>& to) const {
  // Both names are resolved in the folder of `to`, and only the last component of `from` is used,
  // so the two must share a folder.
  Descriptor parent{open_parent(to, true)};
  // RENAME_NOREPLACE tests and renames in one step, so a file that appears meanwhile is not
  // overwritten. On false, the source keeps its name.
  if (::renameat2(parent.fd, from.back().c_str(), parent.fd, to.back().c_str(), RENAME_NOREPLACE) ==
      0)
    return true;
  if (errno == EEXIST) return false;
  system_failure("cannot rename into", root_ + "/" + joined(to), errno);
}

void ConfinedFolder::remove(const std::vector<std::string>& components) const {
  int parent = -1;
  try {
    parent = open_parent(components, false);
  } catch (const vimo::Error&) {
    return;
  }
  Descriptor guard{parent};
  // Without flags unlinkat removes files and links, not folders, and a link goes without its
  // target. Failure is logged, not thrown.
  if (::unlinkat(parent, components.back().c_str(), 0) != 0 && errno != ENOENT)
    VIMO_WARNING("cannot remove %s/%s: %s", root_, joined(components), std::strerror(errno));
}

std::vector<std::string> unique_destination(
    const std::vector<std::string>& sender, std::map<std::string, std::string>& top_names,
    const std::function<bool(const std::vector<std::string>&)>& taken) {
  std::vector<std::string> name;
  for (const auto& c : sender) name.push_back(sanitized(c));
  const std::string first = name.front();
  const bool single = name.size() == 1;
  auto known = top_names.find(first);
  // The first file of a folder settles its name. Once that folder exists `taken` would report it,
  // and without this lookup the second file would land in "name (2)".
  if (!single && known != top_names.end()) {
    name.front() = known->second;
    return name;
  }
  // A single file is taken when its final name or its partial name is.
  const auto used = [&](const std::string& candidate) {
    return taken({candidate}) || (single && taken({partial_name(candidate)}));
  };
  if (!used(first)) {
    if (!single) top_names[first] = first;
    return name;
  }
  // Moves every extension off the stem: "photo.tar.gz" splits into "photo" and ".tar.gz", giving
  // "photo (2).tar.gz". A leading dot belongs to the stem, so ".profile" becomes ".profile (2)".
  std::string stem = first, extensions;
  for (;;) {
    const auto dot = stem.rfind('.');
    if (dot == std::string::npos || dot == 0) break;
    extensions = stem.substr(dot) + extensions;
    stem = stem.substr(0, dot);
  }
  // Numbering starts at 2, the taken name being the first; the bound ends the search with an
  // error.
  for (std::uint32_t n = 2; n < limits::name_tries_max; ++n) {
    const std::string candidate = stem + vimo::format_string(collision_pattern, n) + extensions;
    if (used(candidate)) continue;
    VIMO_LOG(3, "%s is taken; receiving as %s", first, candidate);
    if (!single) top_names[first] = candidate;
    name.front() = candidate;
    return name;
  }
  throw vimo::Error(vimo::format_string("no free name for %s", first));
}

}  // namespace transfer
}  // namespace engine
