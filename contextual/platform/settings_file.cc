#include "contextual/platform/settings_file.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "contextual/texts.hh"
#include "vimo/core/format.hh"

namespace vorn {
namespace contextual {
namespace platform {

namespace {

/// Closes the descriptor it holds.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

SettingRead refused(const std::string& problem) { return {std::string(), problem}; }

}  // namespace

SettingRead read_setting_file(const std::string& path, uid_t owner, std::size_t limit) {
  using vimo::format_string;
  // O_NONBLOCK: a FIFO put in the file's place must not stall the caller.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0)
    return refused(format_string(texts::file_missing, path, std::strerror(errno)));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0)
    return refused(format_string(texts::file_missing, path, std::strerror(errno)));
  if (!S_ISREG(status.st_mode)) return refused(format_string(texts::file_not_regular, path));
  if (status.st_uid != owner) return refused(format_string(texts::file_wrong_owner, path, owner));
  if ((status.st_mode & S_IWOTH) != 0 || ((status.st_mode & S_IWGRP) != 0 && status.st_gid != 0))
    return refused(format_string(texts::file_writable, path));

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

}  // namespace platform
}  // namespace contextual
}  // namespace vorn
