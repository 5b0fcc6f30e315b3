/*
 * Turns the paths a peer announces into names below one destination folder and does the file work
 * there. Paths are split and checked first; LocalNames then picks a final and a partial name for
 * each file against its own claims and the two callbacks it was given, touching the disk only
 * through them. ConfinedFolder walks to a file's folder one descriptor at a time and creates,
 * renames or removes by last component. Names of an earlier attempt have to be restored before new
 * ones are assigned, since a claim steers only the choices made after it.
 */
#include "engine/machine/reception/received_names.hh"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <boost/filesystem/operations.hpp>

#include "engine/machine/blocks/peer_limits.hh"
#include "engine/machine/file_names.hh"
#include "vimo/core/controls.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.names");

namespace engine {
namespace machine {

namespace {
/// Characters no received name keeps.
constexpr const char forbidden[] = ":*?\"<>|";
constexpr const char* collision_pattern = " (%s)";
constexpr const char* partial_suffix = ".part";
constexpr const char* partial_prefix = ".";
// Goes between the name and the suffix when the usual partial name is taken: "a.txt" is then
// received into ".a.txt.2.part".
constexpr const char* partial_pattern = ".%s";
/// The extended attribute that names the transfer a partial file is for.
constexpr const char* mark_attribute = "user.tolvane.transfer";
/// The longest name most file systems keep.
constexpr std::size_t name_bytes_max = 255;

// Takes the error number as a value, so that callers can save errno before a close() that may
// change it.
[[noreturn]] void system_failure(const char* what, const std::string& path, int error) {
  throw vimo::Error(
      vimo::format_string("%s %s: %s", what, loggable_name(path), std::strerror(error)));
}

// An empty list gives "", which stands for the root folder itself in the keys of parents_,
// folders_ and folder_names_. Components hold no '/', so two different lists never join to the
// same key.
std::string joined(const std::vector<std::string>& components) {
  std::string out;
  for (const auto& c : components) out += (out.empty() ? "" : "/") + c;
  return out;
}

/// The components but the last, joined: the folder of `path`.
std::string joined_parent(const std::vector<std::string>& path) {
  std::string out;
  // The bound is written i + 1 < size() because size() - 1 would wrap for an empty path. A path of
  // one component gives "", the root.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) out += (i ? "/" : "") + path[i];
  return out;
}
}  // namespace

UnsafeName::UnsafeName(const std::string& message) : vimo::Error(message) {}

// Cuts at each '/' and checks every piece before it is kept. A leading, trailing or doubled slash
// shows up as an empty piece: "/a" gives "" and "a", so an absolute path needs no test of its own.
std::vector<std::string> checked_components(const std::string& path) {
  if (path.empty()) throw UnsafeName("a peer named a file with an empty path");
  if (path.size() > limits::path_max)
    throw UnsafeName(vimo::format_string("a peer named a path of %s bytes", path.size()));
  std::vector<std::string> out;
  std::string::size_type start = 0;
  for (;;) {
    const auto end = path.find('/', start);
    // The last piece has no slash after it; npos as the count then takes the rest of the string.
    const std::string c = path.substr(start, end == std::string::npos ? end : end - start);
    if (c.empty() || c == "." || c == "..")
      throw UnsafeName(vimo::format_string("a peer named the path \"%s\", which leaves its folder",
                                           loggable_name(path)));
    if (c.find('\0') != std::string::npos) throw UnsafeName("a peer named a path with a NUL");
    if (c.size() > limits::component_max)
      throw UnsafeName(vimo::format_string("a peer named a component of %s bytes", c.size()));
    out.push_back(c);
    if (out.size() > limits::depth_max) throw UnsafeName("a peer named a path nested too deep");
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Each path is checked by itself first, then the list as a whole, by one sort and one pass over
// neighbours. The lists checked here are the sender's spellings: two names that become equal only
// after sanitising pass, and LocalNames keeps them apart.
void check_announced_files(const FileList& files, std::uint64_t total_size) {
  if (files.size() > limits::files_max)
    throw UnsafeName(vimo::format_string("a peer announced %s files", files.size()));
  std::uint64_t sum = 0;
  for (const auto& file : files) {
    checked_components(file.first);
    // An unsigned sum that wraps comes out smaller than before: 2^64 - 1 plus 2 is 1. Without this
    // test, huge sizes could wrap round to match total_size.
    if (sum + file.second < sum) throw UnsafeName("a peer announced sizes past 2^64");
    sum += file.second;
  }
  // The paths in component order ('/' before every other byte), by index:
  // a path named twice comes next to itself, and the files below a path
  // follow it at once. No copy of a large list is made.
  std::vector<std::uint32_t> order(files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  // Plain byte order would not do: '-' sorts before '/', so "a-b" would come between "a" and
  // "a/b", and the comparison of neighbours below would miss that "a" is both a file and a folder.
  std::sort(order.begin(), order.end(), [&files](std::uint32_t a, std::uint32_t b) {
    return component_less(files[a].first, files[b].first);
  });
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    const std::string& path = files[order[i]].first;
    const std::string& next = files[order[i + 1]].first;
    if (next == path)
      throw UnsafeName(vimo::format_string("a peer named \"%s\" twice", loggable_name(path)));
    // The length test comes first so that next[path.size()] is a byte of the name. The '/' test
    // tells "a/b", which is below "a", from "ab", which merely starts alike.
    if (next.size() > path.size() && next[path.size()] == '/' &&
        next.compare(0, path.size(), path) == 0)
      throw UnsafeName(
          vimo::format_string("a peer named \"%s\" as a file and a folder", loggable_name(path)));
  }
  if (sum != total_size)
    throw UnsafeName(vimo::format_string("a peer announced %s bytes in all and files of %s bytes",
                                         total_size, sum));
}

// Needs at least one component. With "photos" accepted, "photos/x" and a top-level "photos.tar"
// pass; "photos.tar/x" does not, as an extension counts only for a file at the top, and "photos."
// does not, as something must follow the dot.
bool among_offered(const std::vector<std::string>& components,
                   const std::vector<std::string>& names) {
  const std::string top = display_name(components.front());
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return top == name || (components.size() == 1 && top.size() > name.size() + 1 &&
                           top.compare(0, name.size(), name) == 0 && top[name.size()] == '.');
  });
}

// Different names can come out equal: "a:b" and "a*b" both give "a-b". The result is therefore a
// wish that free_name still has to check, not a unique name.
std::string sanitized(const std::string& component) {
  std::string out;
  out.reserve(component.size());
  for (std::size_t at = 0; at < component.size();) {
    const char c = component[at];
    // A bidirectional control would show "invoice<U+202E>txt.exe" as
    // "invoiceexe.txt" in a file manager: it goes like the others.
    if (const std::size_t control = vimo::bidi_control_at(component, at)) {
      // One '-' stands for the whole control, however many bytes it takes, so the result is never
      // longer than the input.
      out += '-';
      at += control;
      continue;
    }
    // strchr also finds the NUL that ends `forbidden`, hence the separate test for '\0'.
    out += std::strchr(forbidden, c) && c != '\0' ? '-' : c;
    ++at;
  }
  return out;
}

// The prefix takes 1 byte and the suffix 5, which leaves 249 bytes of the name within the limit of
// 255.
std::string partial_name(const std::string& name) {
  const std::size_t room =
      name_bytes_max - std::strlen(partial_prefix) - std::strlen(partial_suffix);
  return partial_prefix + name.substr(0, room) + partial_suffix;
}

ConfinedFolder::ConfinedFolder(const std::string& root, bool make) : root_(root) {
  boost::system::error_code error;
  // The error is not looked at here: if the folder could not be made, the open below fails and
  // reports it.
  if (make) boost::filesystem::create_directories(root, error);
  fd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) system_failure("cannot open the folder", root, errno);
}

// fd_ is never among the held descriptors, as open_parent returns it directly for top-level names,
// so nothing is closed twice.
ConfinedFolder::~ConfinedFolder() {
  for (auto& held : held_) ::close(held.second.fd);
  if (fd_ >= 0) ::close(fd_);
}

// The result is only borrowed until the next call, which may close it to make room or because the
// folder changed; whoever needs it longer must dup it, as open_folder_of does. Only the folder
// asked for is held, not those passed on the way: for "a/b/f" that is "a/b". The cache changes
// under const methods without a lock, so one object must not be used by two threads at once.
int ConfinedFolder::open_parent(const std::vector<std::string>& components, bool create) const {
  if (components.size() < 2) return fd_;
  const std::vector<std::string> folder(components.begin(), components.end() - 1);
  auto found = held_.find(folder);
  if (found != held_.end()) {
    // Still the folder it was (not removed, moved or replaced since).
    struct stat st;
    // Device and inode tell a replaced folder of the same name from the one held. While the
    // descriptor is open, the old inode number is not given to another folder, so a match means
    // the same folder.
    if (::fstatat(fd_, joined(folder).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode) && st.st_dev == found->second.device &&
        st.st_ino == found->second.inode)
      return found->second.fd;
    ::close(found->second.fd);
    // Dropped before the new walk, so that a walk that fails leaves no entry with a closed
    // descriptor.
    held_.erase(found);
  }
  // A duplicate, because the loop closes `current` at each step and must not close the root's own
  // descriptor.
  int current = ::dup(fd_);
  if (current < 0) system_failure("cannot open the folder", root_, errno);
  std::string where = root_;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    where += "/" + components[i];
    // Each step starts from the folder just opened and refuses a link, so a component swapped for
    // a link fails here instead of leading out of the root.
    int next =
        ::openat(current, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST means that something took the name since the open above. It is no failure yet: the
      // second open decides, with the same flags, whether it is a real folder.
      if (::mkdirat(current, components[i].c_str(), 0700) != 0 && errno != EEXIST) {
        const int e = errno;
        ::close(current);
        system_failure("cannot make the folder", where, e);
      }
      next =
          ::openat(current, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    // Saved before close(), which may overwrite errno.
    const int e = errno;
    ::close(current);
    if (next < 0) system_failure("cannot open the folder", where, e);
    current = next;
  }
  struct stat st;
  if (::fstat(current, &st) != 0) {
    const int e = errno;
    ::close(current);
    system_failure("cannot open the folder", where, e);
  }
  // Room is made before the new entry goes in. The folder that goes is the first in component
  // order, not the one unused longest; it is simply walked to again when next needed.
  if (held_.size() >= limits::held_folders_max) {
    ::close(held_.begin()->second.fd);
    held_.erase(held_.begin());
  }
  held_[folder] = Held{current, st.st_dev, st.st_ino};
  return current;
}

// Leans towards "taken" when in doubt, since a wrong "free" would let a name be chosen that
// something already has.
bool ConfinedFolder::exists(const std::vector<std::string>& components) const {
  int parent = -1;
  try {
    parent = open_parent(components, false);
  } catch (const vimo::Error&) {
    // A missing folder holds nothing; a link in the way counts as taken.
    std::vector<std::string> folder = components;
    // Goes up from the nearest folder to the top component. For "a/b/f" where "a" is a regular
    // file, "a/b" cannot be examined, then "a" is found not to be a folder and the answer is true.
    // With "a" missing, it is false.
    while (folder.size() > 1) {
      folder.pop_back();
      struct stat st;
      if (::fstatat(fd_, joined(folder).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          !S_ISDIR(st.st_mode))
        return true;
    }
    return false;
  }
  struct stat st;
  // Any error but ENOENT, such as a denied permission, counts as something being there.
  return ::fstatat(parent, components.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
         errno != ENOENT;
}

// There is no O_TRUNC: a file that exists keeps its bytes. `create` also decides whether missing
// folders are made.
int ConfinedFolder::open_file(const std::vector<std::string>& components, bool create) const {
  const int parent = open_parent(components, create);
  const int fd = ::openat(parent, components.back().c_str(),
                          O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) system_failure("cannot open the file", root_ + "/" + joined(components), errno);
  struct stat st;
  // O_NOFOLLOW keeps out links only; a device, pipe or socket under the name is turned away here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw vimo::Error(vimo::format_string("%s is not a regular file",
                                          loggable_name(root_ + "/" + joined(components))));
  }
  return fd;
}

// Calls are counted only while the setting is there: with "3", the third such call kills the
// process. Text that is not a number makes std::stoul throw.
void kill_when_asked(const char* knob, unsigned& count) {
  const std::string after = vimo::os::getenv(knob, "");
  if (after.empty()) return;
  if (++count == std::stoul(after)) ::raise(SIGKILL);
}

namespace {
/// Right after the process's n-th new file appeared under its name.
void crash_after_creating_when_asked() {
  // One counter for the whole process, shared by all ConfinedFolder objects.
  static unsigned created = 0;
  kill_when_asked(limits::env_test_kill_after_creating, created);
}
}  // namespace

// With a mark set, the file is made unnamed, marked and then linked to its name; without one, or
// where the file system has no unnamed files, it is created under its name at once. Both ways fail
// on a taken name instead of replacing it, and this is what -1 reports.
int ConfinedFolder::create_file(const std::vector<std::string>& components) const {
  const int parent = open_parent(components, true);
  const std::string& name = components.back();
  // A mark that cannot be set is only logged. The file is still usable, but remove_if_marked will
  // later leave it alone.
  const auto mark = [&](int fd) {
    if (::fsetxattr(fd, mark_attribute, mark_.data(), mark_.size(), 0) != 0)
      VIMO_LOG(3, "%s carries no mark: %s", loggable_name(name), std::strerror(errno));
  };
  if (!mark_.empty()) {
    // Marked before it has a name: a stop in between leaves no file that a
    // later try cannot tell for its own.
    const int fd = ::openat(parent, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      mark(fd);
      // Linking through /proc with AT_SYMLINK_FOLLOW names the open file itself, without the
      // privilege that linking by bare descriptor has required.
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      if (::linkat(AT_FDCWD, self.c_str(), parent, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        crash_after_creating_when_asked();
        return fd;
      }
      const int e = errno;
      ::close(fd);
      // The unnamed file is gone with its last descriptor, so nothing needs to be removed.
      if (e == EEXIST) return -1;
      system_failure("cannot make the file", root_ + "/" + joined(components), e);
    }
    // A file system without unnamed files: named first, marked right after.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
      system_failure("cannot make the file", root_ + "/" + joined(components), errno);
  }
  // O_EXCL makes the check and the creation one step, and a link under the name, even a dangling
  // one, counts as taken.
  const int fd =
      ::openat(parent, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST) return -1;
  if (fd < 0) system_failure("cannot make the file", root_ + "/" + joined(components), errno);
  // The test kill falls between the name and the mark, so it can leave a file without a mark, the
  // one case the unnamed way avoids.
  crash_after_creating_when_asked();
  if (!mark_.empty()) mark(fd);
  return fd;
}

bool ConfinedFolder::remove_if_marked(const std::vector<std::string>& components) const {
  // Without a mark there is nothing to prove whose file it is, so nothing is removed.
  if (mark_.empty()) return false;
  int parent = -1;
  try {
    parent = open_parent(components, false);
  } catch (const vimo::Error&) {
    return false;
  }
  // O_NONBLOCK keeps the open from waiting for a writer if the name belongs to a pipe.
  const int fd =
      ::openat(parent, components.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // One byte more than the mark, so that a longer value cannot pass for it: one extra byte gives
  // another length, and more than that makes fgetxattr fail. Only a value of exactly the same
  // length goes on to the comparison.
  std::string mark(mark_.size() + 1, '\0');
  const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    ::fgetxattr(fd, mark_attribute, mark.data(), mark.size()) ==
                        static_cast<ssize_t>(mark_.size()) &&
                    mark.compare(0, mark_.size(), mark_) == 0;
  ::close(fd);
  if (!ours) return false;
  if (!unlink(components, 0)) return false;
  VIMO_WARNING("removed %s, left by an earlier try of this transfer",
               loggable_name(root_ + "/" + joined(components)));
  return true;
}

// The folder is taken from `to` alone and only the last component of `from` is used, so a `from`
// in another folder would name the wrong file.
bool ConfinedFolder::rename_new(const std::vector<std::string>& from,
                                const std::vector<std::string>& to) const {
  const int parent = open_parent(to, true);
  // RENAME_NOREPLACE leaves the check for an existing `to` to the kernel, in one step with the
  // rename. A file system that does not know the flag ends in the failure below, not in a plain
  // rename.
  if (::renameat2(parent, from.back().c_str(), parent, to.back().c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno == EEXIST) return false;
  system_failure("cannot rename into", root_ + "/" + joined(to), errno);
}

void ConfinedFolder::remove(const std::vector<std::string>& components) const {
  if (!unlink(components, 0) && errno != ENOENT)
    VIMO_WARNING("cannot remove %s: %s", loggable_name(root_ + "/" + joined(components)),
                 std::strerror(errno));
}

// The systems may report a folder that is not empty as ENOTEMPTY or EEXIST; both are expected. A
// descriptor still held for a removed folder does no harm, as open_parent compares it with the
// disk before using it.
void ConfinedFolder::remove_empty_folder(const std::vector<std::string>& components) const {
  if (!unlink(components, AT_REMOVEDIR) && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST)
    VIMO_LOG(2, "%s stays: %s", loggable_name(root_ + "/" + joined(components)),
             std::strerror(errno));
}

// Duplicated so that the caller's close() does not close the descriptor that this object keeps.
int ConfinedFolder::open_folder_of(const std::vector<std::string>& components) const {
  const int fd = ::dup(open_parent(components, false));
  if (fd < 0) system_failure("cannot open the folder of", root_ + "/" + joined(components), errno);
  return fd;
}

bool ConfinedFolder::unlink(const std::vector<std::string>& components, int flags) const {
  int parent = -1;
  try {
    parent = open_parent(components, false);
  } catch (const vimo::Error&) {
    // Below a folder that is not there, nothing is.
    errno = ENOENT;
    return false;
  }
  return ::unlinkat(parent, components.back().c_str(), flags) == 0;
}

namespace {
/// The stem and the chain of extensions of a name: "a.tar.gz" is "a" and
/// ".tar.gz"; a name whose only dot leads is all stem.
std::pair<std::string, std::string> split_extensions(const std::string& name) {
  // Dots are taken from the right until none is left or the only one leads: ".bashrc" stays whole.
  // Every later dot counts, so "v1.2 notes.txt" splits into "v1" and ".2 notes.txt".
  std::string stem = name, extensions;
  for (;;) {
    const auto dot = stem.rfind('.');
    if (dot == std::string::npos || dot == 0) break;
    extensions = stem.substr(dot) + extensions;
    stem = stem.substr(0, dot);
  }
  return {stem, extensions};
}

/// The n-th candidate for `name`: the name itself, then stem, " (n)" and
/// the extensions, the stem cut so that the whole stays within the limit.
std::string candidate(const std::string& name, std::uint32_t n) {
  if (n < 2) return name;
  auto [stem, extensions] = split_extensions(name);
  const std::string counter = vimo::format_string(collision_pattern, n);
  // Extensions that leave no room for even one byte of the stem are dropped; otherwise the
  // subtraction below could wrap. For a stem of 251 bytes with ".txt" and n = 2, the room is 255 -
  // 4 - 4 = 247 bytes.
  if (extensions.size() + counter.size() >= name_bytes_max) extensions.clear();
  const std::size_t room = name_bytes_max - extensions.size() - counter.size();
  return stem.substr(0, room) + counter + extensions;
}

std::vector<std::string> with(std::vector<std::string> parent, const std::string& name) {
  parent.push_back(name);
  return parent;
}
}  // namespace

LocalNames::LocalNames(OnDisk on_disk, Reclaim reclaim)
    : on_disk_(std::move(on_disk)), reclaim_(std::move(reclaim)) {}

void LocalNames::reserve(std::size_t files, std::size_t bytes) {
  const std::size_t around = std::strlen(partial_prefix) + std::strlen(partial_suffix);
  // Two names for each file, the partial one 6 bytes longer: 3 files with 30 bytes of names ask
  // for 6 names and 78 bytes. Counters such as " (2)" are not in the estimate.
  files_.reserve(2 * files, 2 * bytes + around * files);
}

bool LocalNames::partial_free(const std::vector<std::string>& path, bool ask_disk) {
  // Must come before the reclaim below, which may remove what is on disk: a name claimed by this
  // reception is never offered to it.
  if (claimed(path)) return false;
  const bool taken = ask_disk ? on_disk_(path) : taken_on_disk(path);
  if (!taken || (reclaim_ && reclaim_(path))) return true;
  VIMO_LOG(1, "%s is not proved to be a partial file of this transfer: left as it is",
           loggable_name(joined(path)));
  return false;
}

// Folders and files are claimed apart but share one space of names, so both are asked. A folder
// without a number in parents_ has no claimed file yet; looking it up with find does not give it
// one.
bool LocalNames::claimed(const std::vector<std::string>& path) const {
  if (folders_.count(joined(path)) != 0) return true;
  const auto parent = parents_.find(joined_parent(path));
  return parent != parents_.end() && files_.contains(parent->second, path.back());
}

void LocalNames::claim_file(const std::vector<std::string>& path) {
  // The map's size is the next free number. A folder already known keeps its own, and as nothing
  // is ever erased from the map, no number is used twice.
  const auto parent =
      parents_.emplace(joined_parent(path), static_cast<std::uint32_t>(parents_.size())).first;
  files_.insert(parent->second, path.back());
}

void LocalNames::restore(const std::vector<std::string>& sender, const Placement& placement) {
  const auto& local = placement.local;
  // Folders are matched one to one by position below, which needs equal depth.
  if (local.size() != sender.size())
    throw UnsafeName("the reception record places a file at a path of another depth");
  std::vector<std::string> parent;
  for (std::size_t i = 0; i + 1 < local.size(); ++i) {
    // The key takes the local parent as it stands before this component is added, just as assign
    // looks it up; later files of the same sender folder then land in the same place.
    folder_names_[{joined(parent), sender[i]}] = local[i];
    parent.push_back(local[i]);
    folders_.insert(joined(parent));
  }
  claim_file(local);
  claim_file(with(parent, placement.partial));
}

bool LocalNames::taken_on_disk(const std::vector<std::string>& path) const {
  const std::vector<std::string> parent(path.begin(), path.end() - 1);
  // An empty parent is the destination folder itself, which may hold anything, so the disk is
  // asked for every top-level name.
  if (!parent.empty() && made_.count(joined(parent))) return false;
  return on_disk_(path);
}

// Only finds a name and does not claim it: the caller has to claim it before the next search, or
// two files could get the same one. The first try is the name itself, the second has " (2)".
std::string LocalNames::free_name(const std::vector<std::string>& parent,
                                  const std::string& wanted) {
  for (std::uint32_t n = 1; n < limits::name_tries_max; ++n) {
    const std::string name = candidate(wanted, n);
    const auto path = with(parent, name);
    if (claimed(path) || taken_on_disk(path)) continue;
    if (n > 1)
      VIMO_LOG(3, "%s is taken; receiving as %s", loggable_name(wanted), loggable_name(name));
    return name;
  }
  throw vimo::Error(vimo::format_string("no free name for %s", loggable_name(wanted)));
}

std::string LocalNames::claim_partial(const std::vector<std::string>& parent,
                                      const std::string& name) {
  claim_file(with(parent, name));
  return name;
}

// Walks the sender's folders from the top, reusing or choosing a local name for each, then names
// the file. After "a:b/x" has gone to "a-b/x", "a*b/x" finds "a-b" claimed and goes to "a-b
// (2)/x". A folder already on disk is not merged into either: the sender's folder gets a free name
// beside it.
LocalNames::Placement LocalNames::assign(const std::vector<std::string>& sender) {
  std::vector<std::string> parent;
  for (std::size_t i = 0; i + 1 < sender.size(); ++i) {
    // Keyed by the sender's own spelling, not the sanitised one, so that two folders that sanitise
    // alike remain two.
    const auto key = std::make_pair(joined(parent), sender[i]);
    auto known = folder_names_.find(key);
    std::string name;
    if (known != folder_names_.end()) {
      name = known->second;
    } else {
      name = free_name(parent, sanitized(sender[i]));
      folder_names_[key] = name;
      folders_.insert(joined(with(parent, name)));
      // Free on disk (or inside a folder made here): made by this reception.
      made_.insert(joined(with(parent, name)));
    }
    parent.push_back(name);
  }
  const std::string name = free_name(parent, sanitized(sender.back()));
  Placement placement;
  placement.local = with(parent, name);
  // Claimed before the partial name is looked for, so that the search sees it as taken.
  claim_file(placement.local);
  // The usual partial name, unless something has it (the user's file, or
  // a file of this reception named so).
  const auto partial = with(parent, partial_name(name));
  placement.partial = partial_free(partial, false) ? claim_partial(parent, partial_name(name))
                                                   : another_partial(placement.local);
  return placement;
}

// Asks the disk even in a folder made by this reception, because the caller has just found
// something there. The partial name that failed stays claimed.
std::string LocalNames::another_partial(const std::vector<std::string>& local) {
  const std::vector<std::string> parent(local.begin(), local.end() - 1);
  for (std::uint32_t n = 2; n < limits::name_tries_max; ++n) {
    const std::string name = partial_name(local.back() + vimo::format_string(partial_pattern, n));
    if (!partial_free(with(parent, name), true)) continue;
    return claim_partial(parent, name);
  }
  throw vimo::Error(vimo::format_string("no free name for %s", loggable_name(local.back())));
}

std::vector<std::string> LocalNames::another_final(const std::vector<std::string>& local) {
  const std::vector<std::string> parent(local.begin(), local.end() - 1);
  for (std::uint32_t n = 2; n < limits::name_tries_max; ++n) {
    const auto path = with(parent, candidate(local.back(), n));
    // Uses on_disk_ directly: taken_on_disk would call every unclaimed name free in a folder made
    // by this reception, though something has since appeared in it. Names given out before stay
    // claimed, so asking again for "a.txt" after "a (2).txt" leads on to "a (3).txt".
    if (claimed(path) || on_disk_(path)) continue;
    claim_file(path);
    return path;
  }
  throw vimo::Error(vimo::format_string("no free name for %s", loggable_name(local.back())));
}

}  // namespace machine
}  // namespace engine
