#include "engine/machine/stored_copy_settings.hh"

#include <cerrno>
#include <cstdlib>

#include "server/wire_names.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.StoredCopySettings");

namespace engine {
namespace machine {

namespace {

/// The leading number of `text` as strtoll reads it; none without digits or
/// out of range.
boost::optional<std::int64_t> leading_number(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE) return boost::none;
  return static_cast<std::int64_t>(value);
}

boost::optional<std::int64_t> setting(const SettingsMap& settings, const char* key) {
  auto found = settings.find(key);
  if (found == settings.end()) return boost::none;
  auto value = leading_number(found->second);
  if (!value)
    VIMO_WARNING("the account setting %s=%s is not a number: ignored", key, found->second);
  return value;
}

}  // namespace

boost::optional<std::int64_t> stored_copy_delay(const SettingsMap& settings) {
  auto delay = setting(settings, server::wire::text::setting_stored_copy_delay);
  if (delay && *delay < 0) return boost::none;
  return delay;
}

std::int64_t stored_copy_limit(const SettingsMap& settings) {
  auto limit = setting(settings, server::wire::text::setting_stored_copy_limit);
  return limit && *limit > 0 ? *limit : stored_copy_limit_default;
}

}  // namespace machine
}  // namespace engine
