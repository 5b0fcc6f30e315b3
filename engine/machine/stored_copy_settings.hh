#pragma once
// The account settings that decide when a send goes through the stored
// copy: the fallback delay and the size limit. The service sends both with
// the account's settings (their keys are in server/wire_names.json).
#include <cstdint>
#include <string>
#include <unordered_map>

#include <boost/optional.hpp>

namespace engine {
namespace machine {

using SettingsMap = std::unordered_map<std::string, std::string>;

/// The size limit when the settings give none: sends of this size or more
/// never go through the stored copy.
constexpr std::int64_t stored_copy_limit_default = 10000000000;

/// The whole seconds after which a send that the recipient, who has a
/// device, has not accepted goes into the stored copy; none when the
/// setting is absent or negative (the send then waits for the recipient
/// only). The text is read as a decimal number with leading blanks and a
/// sign allowed and anything after the digits ignored ("12abc" is 12); a
/// text without digits or out of range is warned about and counts as
/// absent.
boost::optional<std::int64_t> stored_copy_delay(const SettingsMap& settings);

/// The size limit of the settings, or the default when absent, not a
/// number (warned about) or not positive.
std::int64_t stored_copy_limit(const SettingsMap& settings);

}  // namespace machine
}  // namespace engine
