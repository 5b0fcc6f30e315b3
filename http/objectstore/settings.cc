#include "http/objectstore/settings.hh"

#include <mutex>

#include <boost/lexical_cast.hpp>

#include "http/objectstore/errors.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("objectstore.settings");

namespace objectstore {

const char* const total_timeout_variable = "TOLVANE_S3_TIMEOUT";
const char* const stall_timeout_variable = "TOLVANE_S3_STALL_TIMEOUT";
const char* const retry_limit_variable = "TOLVANE_S3_MAX_ATTEMPTS";

namespace {

// One setting of the process: its default is in force until the variable
// has been read, and stays when the variable is not a number.
class Setting {
 public:
  Setting(const char* variable, std::int32_t value) : variable_(variable), value_(value) {}

  std::int32_t get() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (read_) return value_;
    read_ = true;
    auto text = vimo::os::getenv(variable_, "");
    if (text.empty()) return value_;
    try {
      value_ = boost::lexical_cast<std::int32_t>(text);
    } catch (const boost::bad_lexical_cast&) {
      throw SettingsError(
          vimo::format_string("%s is not a decimal 32-bit integer: \"%s\"", variable_, text));
    }
    VIMO_LOG(2, "%s = %s", variable_, value_);
    return value_;
  }

 private:
  std::mutex mutex_;
  const char* variable_;
  std::int32_t value_;
  bool read_ = false;
};

Setting& total_setting() {
  static Setting setting(total_timeout_variable, 500);
  return setting;
}
Setting& stall_setting() {
  static Setting setting(stall_timeout_variable, 300);
  return setting;
}
Setting& retry_setting() {
  static Setting setting(retry_limit_variable, 0);
  return setting;
}

}  // namespace

sched::Duration total_timeout() { return sched::duration_seconds(total_setting().get()); }
sched::Duration stall_timeout() { return sched::duration_seconds(stall_setting().get()); }
std::int32_t retry_limit() { return retry_setting().get(); }

}  // namespace objectstore
