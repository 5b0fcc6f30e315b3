#pragma once
// The logger that writes lines of text to a stream.

#include <ostream>

#include "vimo/log/logger.hh"

namespace vimo {
namespace log {

/// TextLogger writes each message as lines of text:
///
///     [highlight][time ][component column][tags][type word ][indentation]text
///
/// Continuation lines are aligned under the first line's text. Each setting
/// can be overridden by its environment variable (see settings.hh).
class TextLogger : public Logger {
 public:
  /// `stream` is not owned and must outlive the logger. Throws
  /// boost::bad_lexical_cast when a setting variable is not 0 or 1, and
  /// vimo::Exception for a malformed filter.
  TextLogger(std::ostream& stream, const std::string& filter, bool show_type, bool show_process_tag,
             bool show_thread_tag, bool show_time, bool universal_time,
             bool read_environment = true);

 protected:
  void output(Level level, Type type, const std::string& component,
              const boost::posix_time::ptime& time, const std::string& text, const Tags& tags,
              int depth, const std::string& file, int line, const std::string& function) override;

 private:
  std::ostream& stream_;
  bool show_type_;
  bool show_process_tag_;
  bool show_thread_tag_;
  bool show_time_;
};

}  // namespace log
}  // namespace vimo
