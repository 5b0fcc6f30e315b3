#pragma once
// The logger that writes lines of text to a stream.

#include <ostream>

#include "vimo/core/log/logger.hh"

namespace vimo {
namespace log {

/// TextLoggerOptions are the display settings of a text logger; each one's
/// environment variable (see settings.hh), when set, overrides it unless
/// `read_environment` is false.
struct TextLoggerOptions {
  /// The type word of warnings and errors.
  bool show_type = false;
  /// The process-identifier tag.
  bool show_process_tag = false;
  /// The thread-identifier tag.
  bool show_thread_tag = false;
  /// The time stamp, first on the line.
  bool show_time = false;
  /// Time stamps in universal time rather than local time.
  bool universal_time = false;
  /// Whether the setting variables (and the filter variable) are read.
  bool read_environment = true;
  /// Whether the stream shows terminal colours: a log file does not, so
  /// its lines never carry colour codes, whatever VIMO_LOG_COLOR says.
  bool terminal = true;

  /// The defaults with no variable read: output that must not depend on the
  /// user's settings.
  static TextLoggerOptions ignoring_environment() {
    TextLoggerOptions options;
    options.read_environment = false;
    return options;
  }
};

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
  /// vimo::Error for a malformed filter.
  ///
  ///     vimo::log::TextLoggerOptions options;
  ///     options.show_time = true;
  ///     vimo::log::TextLogger logger(std::cerr, "net*:debug", options);
  TextLogger(std::ostream& stream, const std::string& filter,
             const TextLoggerOptions& options = {});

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
  bool terminal_;
};

/// A text logger like TextLogger(stream, filter, options), except that
/// malformed setting variables never throw: they are reported on standard
/// error and the logger is made with `options` alone, no variable read.
LoggerHolder tolerant_text_logger(std::ostream& stream, const std::string& filter,
                                  TextLoggerOptions options = {});

}  // namespace log
}  // namespace vimo
