#include "vimo/core/format.hh"

#include <sstream>

#include "vimo/core/exception.hh"
#include "vimo/core/log/log_message.hh"

namespace vimo {
namespace detail {

namespace {
constexpr const char* log_component = "vimo.format";
}  // namespace

void format_failed(const std::string& format, const boost::io::format_error& error) {
  std::ostringstream message;
  message << "format error with \"" << format << "\": " << error.what();
  // The log statements format their text with this code, so the error goes
  // to the log as they would send it, its text already made.
  static log::Site site;
  log::LogMessage(site, 1, log::error, false, log_component, __FILE__, __LINE__, __func__,
                  [&] { return message.str(); });
  throw Error(message.str());
}

std::string pointer_text(const std::string& class_name, const void* address) {
  std::ostringstream text;
  text << class_name << '(' << address << ')';
  return text.str();
}

}  // namespace detail
}  // namespace vimo
