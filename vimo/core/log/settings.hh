#pragma once
// The environment variables that configure the log. They are read once: the
// logger's settings when a logger is built, the layout switches on the first
// message written.

namespace vimo {
namespace log {
namespace settings {

/// File the process log goes to (emptied at start unless another process
/// writes to it then); standard error when unset.
constexpr const char* file = "VIMO_LOG_FILE";
/// Component filter list, e.g. "trace,net*:debug,vimo.json:none".
constexpr const char* filter = "VIMO_LOG_LEVEL";

// 0 or 1, overriding what the logger was built with.
constexpr const char* show_type = "VIMO_LOG_SHOW_MSGTYPE";
constexpr const char* show_process_tag = "VIMO_LOG_PID";
constexpr const char* show_thread_tag = "VIMO_LOG_TID";
constexpr const char* show_time = "VIMO_LOG_TIME";
constexpr const char* universal_time = "VIMO_LOG_UNIVERSAL_TIME";

// Set at any value to switch a part of the layout.
constexpr const char* no_indentation = "VIMO_LOG_NO_INDENTATION";
constexpr const char* locations = "VIMO_LOG_LOCATIONS";
constexpr const char* no_tags = "VIMO_LOG_NO_TAGS";
constexpr const char* no_component = "VIMO_LOG_NO_COMPONENT";

/// "1" colours warnings, errors and level-1 messages (the default), "0" not.
constexpr const char* colour = "VIMO_LOG_COLOR";
constexpr const char* colour_on = "1";
constexpr const char* colour_off = "0";

}  // namespace settings
}  // namespace log
}  // namespace vimo
