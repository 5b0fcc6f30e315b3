#include "contextual/settings_file.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "contextual/texts.hh"
#include "vimo/core/format.hh"

namespace vorn {
namespace contextual {

Descriptor::~Descriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = other.release();
  }
  return *this;
}

bool writable_by_others(const struct stat& status) {
  return (status.st_mode & S_IWOTH) != 0 || ((status.st_mode & S_IWGRP) != 0 && status.st_gid != 0);
}

namespace {

SettingRead refused(const std::string& problem) { return {std::string(), problem}; }

// The folder open in `folder` (shown as `shown`) may hold what `path` needs.
bool folder_trusted(int folder, const std::string& path, const std::string& shown, uid_t owner,
                    std::string& problem) {
  using vimo::format_string;
  struct stat status {};
  if (::fstat(folder, &status) != 0) {
    problem = format_string(texts::folder_missing, path, shown, std::strerror(errno));
    return false;
  }
  if (status.st_uid != 0 && status.st_uid != owner) {
    problem = format_string(texts::folder_wrong_owner, path, shown, owner);
    return false;
  }
  if (writable_by_others(status) && (status.st_mode & S_ISVTX) == 0) {
    problem = format_string(texts::folder_writable, path, shown);
    return false;
  }
  return true;
}

}  // namespace

Descriptor open_without_links(const std::string& path, uid_t owner, int flags,
                              std::string& problem) {
  using vimo::format_string;
  std::vector<std::string> names;
  for (std::size_t start = 0; start < path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string name = path.substr(start, end - start);
    if (name == "..") {
      problem = format_string(texts::path_not_plain, path);
      return Descriptor();
    }
    if (!name.empty() && name != ".") names.push_back(name);
    start = end + 1;
  }
  if (path.empty() || path.front() != '/' || names.empty()) {
    problem = format_string(texts::directory_relative, path);
    return Descriptor();
  }
  std::string shown = "/";
  Descriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t i = 0;; ++i) {
    if (folder.get() < 0) {
      problem = format_string(texts::folder_missing, path, shown, std::strerror(errno));
      return Descriptor();
    }
    if (!folder_trusted(folder.get(), path, shown, owner, problem)) return Descriptor();
    const bool last = i + 1 == names.size();
    const int wanted = last ? flags : O_PATH | O_DIRECTORY;
    Descriptor next(::openat(folder.get(), names[i].c_str(), wanted | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      const int error = errno;
      struct stat status {};
      const bool link =
          ::fstatat(folder.get(), names[i].c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(status.st_mode);
      shown += (shown.size() > 1 ? "/" : "") + names[i];
      if (link)
        problem = last ? format_string(texts::file_link, path)
                       : format_string(texts::folder_link, path, shown);
      else
        problem = last ? format_string(texts::file_missing, path, std::strerror(error))
                       : format_string(texts::folder_missing, path, shown, std::strerror(error));
      return Descriptor();
    }
    if (last) {
      // O_PATH with O_NOFOLLOW opens a link itself rather than failing.
      struct stat status {};
      if ((flags & O_PATH) != 0 && ::fstat(next.get(), &status) == 0 && S_ISLNK(status.st_mode)) {
        problem = format_string(texts::file_link, path);
        return Descriptor();
      }
      return next;
    }
    shown += (shown.size() > 1 ? "/" : "") + names[i];
    folder = std::move(next);
  }
}

SettingRead read_setting_file(const std::string& path, uid_t owner, std::size_t limit) {
  using vimo::format_string;
  // O_NONBLOCK: a FIFO put in the file's place must not stall the caller.
  std::string problem;
  Descriptor file = open_without_links(path, owner, O_RDONLY | O_NOCTTY | O_NONBLOCK, problem);
  if (file.get() < 0) return refused(problem);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0)
    return refused(format_string(texts::file_missing, path, std::strerror(errno)));
  if (!S_ISREG(status.st_mode)) return refused(format_string(texts::file_not_regular, path));
  if (status.st_uid != owner) return refused(format_string(texts::file_wrong_owner, path, owner));
  if (writable_by_others(status)) return refused(format_string(texts::file_writable, path));

  std::string content;
  char chunk[256];
  for (;;) {
    const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return refused(format_string(texts::file_missing, path, std::strerror(errno)));
    if (got == 0) break;
    content.append(chunk, static_cast<std::size_t>(got));
    // One byte more than the limit may be the closing newline.
    if (content.size() > limit + 1) break;
  }
  if (!content.empty() && content.back() == '\n') content.pop_back();
  if (content.size() > limit) return refused(format_string(texts::file_too_long, path, limit));
  if (content.find('\n') != std::string::npos)
    return refused(format_string(texts::file_not_one_line, path));
  if (content.find('\0') != std::string::npos)
    return refused(format_string(texts::file_zero_byte, path));
  if (content.empty()) return refused(format_string(texts::file_empty, path));
  return {content, std::string()};
}

}  // namespace contextual
}  // namespace vorn
