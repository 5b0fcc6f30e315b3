#include "http/request/escaped_string.hh"

#include <ostream>

#include "http/request/utility.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("http.EscapedString");

namespace http {

EscapedString::EscapedString(const std::string& raw) : escaped_(escape(raw)) {
  VIMO_LOG(3, "escaped %s to %s", raw, escaped_);
}

void EscapedString::print(std::ostream& out) const { out << escaped_; }

}  // namespace http
