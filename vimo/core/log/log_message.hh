#pragma once
// The object one log statement builds.

#include <string>
#include <utility>

#include "vimo/core/log/process_logger.hh"

namespace vimo {
namespace log {

/// LogMessage hands one message to the process logger and, while it lives,
/// nests the messages that follow one level deeper. A plain statement
/// destroys it at once; a traced scope keeps it to the end of its block.
class LogMessage {
 public:
  /// Formats the text with `make_text` and writes it only when the statement
  /// shows; otherwise costs the cached filter test alone.
  template <class MakeText>
  LogMessage(Site& site, Level level, Type type, bool indent, const char* component,
             const char* file, int line, const char* function, MakeText&& make_text)
      : enabled_(site.enabled(component, level)) {
    if (enabled_) send(level, type, indent, component, file, line, function, make_text());
  }

  ~LogMessage() {
    if (enabled_ && counter_ != nullptr) {
      --*counter_;
      counter_ = nullptr;
    }
  }

  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  bool enabled() const { return enabled_; }

  /// Writes an already formatted message and opens the scope when `indent`.
  void send(Level level, Type type, bool indent, const std::string& component, const char* file,
            int line, const char* function, const std::string& text);

 private:
  void indent();

  bool enabled_;
  int* counter_ = nullptr;
};

}  // namespace log
}  // namespace vimo
