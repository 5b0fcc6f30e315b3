#pragma once
// System settings that stand where the extension would read the machine's
// registry: a one-line file that only its owner may change.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vorn {
namespace contextual {
namespace platform {

/// SettingRead is the outcome of reading a setting: its value, or, when it
/// was refused, why (the value is then empty).
struct SettingRead {
  std::string value;
  std::string problem;
};

/// Reads the setting kept in the file at `path`: its content without one
/// trailing newline. Refused (with the reason in `problem`) when the file
/// cannot be opened, is not a regular file, does not belong to `owner`, may
/// be written by its group (unless that is root's group) or by anybody,
/// holds more than `limit` bytes, more than one line or a zero byte, or
/// nothing. Reads nothing else and never blocks on a special file.
SettingRead read_setting_file(const std::string& path, uid_t owner, std::size_t limit);

}  // namespace platform
}  // namespace contextual
}  // namespace vorn
