/*
 * Turns one message into lines on a stream. The constructor settles the per-logger switches from
 * the options and, where allowed, the environment, while the layout switches are settled once and
 * shared by the whole process. `output` trims and splits the text, then wraps the first line from
 * the inside outwards, so the part added last stands leftmost. Continuation lines get only a
 * margin of blanks. `tolerant_text_logger` builds the same logger but falls back to the given
 * options when construction throws.
 */
#include "vimo/core/log/text_logger.hh"

#include <iostream>
#include <vector>

#include <boost/algorithm/string/trim.hpp>
#include <boost/date_time/posix_time/posix_time_io.hpp>
#include <boost/date_time/posix_time/time_formatters.hpp>
#include <boost/lexical_cast.hpp>

#include "vimo/core/assert.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log/settings.hh"
#include "vimo/core/log/tag.hh"

namespace vimo {
namespace log {

namespace {

constexpr const char* location_format = "%s  (%s:%s in %s)";
constexpr const char* type_format = "[%s] ";
constexpr const char* warning_word = "WARNING";
constexpr const char* error_word = "ERROR";
constexpr const char* tag_format = "[%s] %s";
constexpr const char* column_opener = "[";
constexpr const char* column_closer = "] ";
constexpr const char* time_format = "%s  %s";
constexpr const char* info_highlight = "\033[1m";
constexpr const char* warning_highlight = "\033[1;33m";
constexpr const char* error_highlight = "\033[1;31m";
constexpr const char* reset = "\033[0m";

// The environment is not touched when `read_environment` is false, which is what lets the retry in
// `tolerant_text_logger` pass over a bad variable. The cast takes digits only: "1" gives true, the
// word "true" throws.
bool setting(const char* name, bool fallback, bool read_environment) {
  if (!read_environment || !os::inenv(name)) return fallback;
  return boost::lexical_cast<bool>(os::getenv_or_throw(name));
}

// The layout switches, read once per process.
struct Layout {
  bool indentation = !os::inenv(settings::no_indentation);
  bool location = os::inenv(settings::locations);
  bool tags = !os::inenv(settings::no_tags);
  bool component = !os::inenv(settings::no_component);
  bool colour = decide_colour();

  static bool decide_colour() {
    if (!os::inenv(settings::colour)) return true;
    const std::string value = os::getenv(settings::colour, "");
    if (value == settings::colour_on) return true;
    if (value == settings::colour_off) return false;
    // A bad value must not silence the log: say so once and keep colouring.
    std::cerr << "vimo: " << settings::colour << " must be " << settings::colour_on << " or "
              << settings::colour_off << ", not '" << value << "'; colouring stays on" << std::endl;
    return true;
  }
};

const Layout& layout() {
  // Built on the first call and then kept, so changing these variables later has no effect and a
  // bad colour value is reported a single time.
  static const Layout settled;
  return settled;
}

// Splits at every line feed and carriage return without merging them.
std::vector<std::string> split_lines(const std::string& text) {
  // Starting with one empty line means the result is never empty, even for empty text; "a\r\nb"
  // gives "a", "" and "b".
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n' || c == '\r')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

}  // namespace

TextLogger::TextLogger(std::ostream& stream, const std::string& filter,
                       const TextLoggerOptions& options)
    : Logger(filter, options.read_environment),
      stream_(stream),
      show_type_(setting(settings::show_type, options.show_type, options.read_environment)),
      show_process_tag_(
          setting(settings::show_process_tag, options.show_process_tag, options.read_environment)),
      show_thread_tag_(
          setting(settings::show_thread_tag, options.show_thread_tag, options.read_environment)),
      show_time_(setting(settings::show_time, options.show_time, options.read_environment)),
      terminal_(options.terminal) {
  // Assigned here because the member belongs to the base class and cannot stand in this
  // initialiser list.
  universal_time_ =
      setting(settings::universal_time, options.universal_time, options.read_environment);
}

void TextLogger::output(Level level, Type type, const std::string& component,
                        const boost::posix_time::ptime& time, const std::string& text,
                        const Tags& tags, int depth, const std::string& file, int line,
                        const std::string& function) {
  const Layout& switches = layout();
  // Trimming comes first, so line breaks at either end of the text produce no blank lines.
  const std::vector<std::string> lines =
      split_lines(boost::algorithm::trim_copy_if(text, boost::algorithm::is_any_of(" \t\n\r")));
  VIMO_ASSERT(!lines.empty());

  std::string first = lines.front();
  if (switches.indentation) first.insert(0, 2 * static_cast<std::size_t>(depth), ' ');
  if (switches.location) first = format_string(location_format, first, file, line, function);
  // An unknown type throws here, before anything has reached the stream, but only when type words
  // are shown.
  if (show_type_ && type != info) {
    const char* word = nullptr;
    if (type == warning)
      word = warning_word;
    else if (type == error)
      word = error_word;
    else
      throw Error(format_string("unknown log message type %s", type));
    first = format_string(type_format, word) + first;
  }
  if (switches.tags) {
    // Each tag goes in front of the previous ones, so the order is reversed: contents 12 then 7
    // give "[7] [12] text".
    for (const auto& [name, content] : tags) {
      if (name == process_tag_name && !show_process_tag_) continue;
      if (name == thread_tag_name && !show_thread_tag_) continue;
      first = format_string(tag_format, content, first);
    }
  }
  if (switches.component) {
    // Centres the component in a column of common width; an odd blank goes to the right. Width 10
    // with "net" leaves 7 blanks, 3 before and 4 after.
    const std::size_t width = component_width();
    VIMO_ASSERT(width >= component.size());
    const std::size_t padding = width - component.size();
    first = column_opener + std::string(padding / 2, ' ') + component +
            std::string(padding - padding / 2, ' ') + column_closer + first;
  }
  if (show_time_)
    first = format_string(time_format, boost::posix_time::to_simple_string(time), first);

  const char* highlight = nullptr;
  if (switches.colour && terminal_) {
    if (type == warning)
      highlight = warning_highlight;
    else if (type == error)
      highlight = error_highlight;
    else if (type == info && level == 1)
      highlight = info_highlight;
  }

  // The colour code is written apart from `first`, so its bytes do not count towards the margin
  // computed below.
  if (highlight != nullptr) stream_ << highlight;
  stream_ << first << '\n' << std::flush;
  if (lines.size() > 1) {
    // The margin is as long as all that was added to the first line: "[net] " and one indentation
    // step make 6 + 2 = 8 blanks.
    const long decoration =
        static_cast<long>(first.size()) - static_cast<long>(lines.front().size());
    VIMO_ASSERT(decoration >= 0);
    const std::string margin(static_cast<std::size_t>(decoration), ' ');
    for (std::size_t i = 1; i < lines.size(); ++i)
      stream_ << margin << lines[i] << '\n' << std::flush;
  }
  // Reset follows the last continuation line, so the highlight spans the whole message.
  if (highlight != nullptr) stream_ << reset;
  stream_ << std::flush;
}

LoggerHolder tolerant_text_logger(std::ostream& stream, const std::string& filter,
                                  TextLoggerOptions options) {
  try {
    return LoggerHolder(new TextLogger(stream, filter, options), std::default_delete<Logger>());
  } catch (const std::exception& e) {
    std::cerr << "vimo: ignoring bad logging settings (" << e.what() << "); using the defaults"
              << std::endl;
    options.read_environment = false;
    // This second construction is outside the `try`, so anything it throws reaches the caller.
    return LoggerHolder(new TextLogger(stream, filter, options), std::default_delete<Logger>());
  }
}

}  // namespace log
}  // namespace vimo
