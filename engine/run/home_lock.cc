#include "engine/run/home_lock.hh"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/config/private_files.hh"
#include "engine/error.hh"
#include "engine/texts.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/path.hh"

VIMO_LOG_COMPONENT("engine.HomeLock");

namespace engine {

namespace {

// The holder's process id as the file says it; empty when it says nothing
// a person could use.
std::string holder(int fd) {
  char text[16] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return {};
  std::string pid(text, static_cast<std::size_t>(got));
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  for (char c : pid)
    if (c < '0' || c > '9') return {};
  return pid;
}

}  // namespace

HomeLock::HomeLock(const std::string& home) {
  try {
    make_private_directories(home);
  } catch (const std::exception& e) {
    throw ConfigurationError(vimo::format_string(texts::home_lock_failed, home, e.what()));
  }
  const std::string path = vimo::fs::join(home, texts::home_lock_file);
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0)
    throw ConfigurationError(
        vimo::format_string(texts::home_lock_failed, home, std::strerror(errno)));
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    const std::string pid = error == EWOULDBLOCK ? holder(fd_) : std::string();
    ::close(fd_);
    fd_ = -1;
    if (error != EWOULDBLOCK)
      throw ConfigurationError(
          vimo::format_string(texts::home_lock_failed, home, std::strerror(error)));
    if (pid.empty())
      throw ConfigurationError(vimo::format_string(texts::home_in_use_unknown, home));
    throw ConfigurationError(vimo::format_string(texts::home_in_use, pid, home));
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.data(), pid.size(), 0) < 0)
    VIMO_WARNING("cannot write the process id into %s: %s", path, std::strerror(errno));
  VIMO_LOG(2, "holding %s", path);
}

HomeLock::~HomeLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace engine
