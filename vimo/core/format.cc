#include "vimo/core/format.hh"

#include <sstream>

#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vimo.format");

namespace vimo {
namespace detail {

void format_failed(const std::string& format, const boost::io::format_error& error) {
  std::ostringstream message;
  message << "format error with \"" << format << "\": " << error.what();
  VIMO_ERROR("%s", message.str());
  throw Error(message.str());
}

std::string pointer_text(const std::string& class_name, const void* address) {
  std::ostringstream text;
  text << class_name << '(' << address << ')';
  return text.str();
}

}  // namespace detail
}  // namespace vimo
