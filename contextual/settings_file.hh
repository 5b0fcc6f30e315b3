#pragma once
// System settings that stand where the extension would read the machine's
// registry: a one-line file that only its owner may change.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vorn {
namespace contextual {

/// SettingRead is the outcome of reading a setting: its value, or, when it
/// was refused, why (the value is then empty).
struct SettingRead {
  std::string value;
  std::string problem;
};

/// Descriptor closes the file descriptor it holds.
class Descriptor {
 public:
  explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept : descriptor_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return descriptor_; }
  /// Caller owns the result.
  [[nodiscard]] int release() {
    const int kept = descriptor_;
    descriptor_ = -1;
    return kept;
  }

 private:
  int descriptor_;
};

/// Whether the file `status` describes may be changed by a user other than
/// its owner: writable by anybody, or by its group unless that is root's.
bool writable_by_others(const struct stat& status);

/// Opens the absolute `path` with `flags` without following a symbolic
/// link anywhere on the way: every folder on the way belongs to root or to
/// `owner` and may not be changed by other users (a sticky folder such as
/// /tmp may: its other users cannot replace what belongs to someone else).
/// On refusal the descriptor is empty and `problem` says why, naming
/// `path`.
Descriptor open_without_links(const std::string& path, uid_t owner, int flags,
                              std::string& problem);

/// Reads the setting kept in the file at `path`: its content without one
/// trailing newline. Refused (with the reason in `problem`) when the file
/// cannot be opened, is not a regular file, does not belong to `owner`, may
/// be written by its group (unless that is root's group) or by anybody,
/// holds more than `limit` bytes, more than one line or a zero byte, or
/// nothing, or when it is a symbolic link or lies in a folder that
/// open_without_links refuses. Reads nothing else and never blocks on a
/// special file.
SettingRead read_setting_file(const std::string& path, uid_t owner, std::size_t limit);

}  // namespace contextual
}  // namespace vorn
