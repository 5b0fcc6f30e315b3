#pragma once
// One engine per home folder.
#include <string>

namespace engine {

/// HomeLock is an engine's hold on its home folder: an exclusive lock on
/// the file `engine.lock` there, kept while the object lives, so that a
/// second engine on the same home, in this process or another, refuses to
/// start instead of sharing the device identity. The lock is the kernel's
/// (flock): it ends with the process however the process ends, and the
/// file left behind means nothing by itself. The file holds the holder's
/// process id, for the refusal's message.
class HomeLock {
 public:
  /// Takes the lock, making the home folder when it is missing. Raises
  /// ConfigurationError naming the folder (and the holder's process id when
  /// known) when another engine holds it or the file cannot be opened.
  explicit HomeLock(const std::string& home);
  ~HomeLock();
  HomeLock(const HomeLock&) = delete;
  HomeLock& operator=(const HomeLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace engine
