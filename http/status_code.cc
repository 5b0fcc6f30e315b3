/*
 * Turns a status code into its reason phrase on a stream. One switch maps each enumerator to a
 * fixed text, and a number outside the enum leaves the switch and is printed in the unknown form.
 * The operator returns the stream it was given, so calls chain, and it keeps no state of its own.
 */
#include "http/status_code.hh"

namespace http {

namespace {
// Codes a peer sends that have no name here still print, with their number.
constexpr char unknown_prefix[] = "unknown(";
}  // namespace

// The enum has int as its fixed underlying type, so a peer's number can be cast to it even when no
// enumerator has that value. A named code prints its phrase alone; a caller who wants the number
// too must cast and print it.
std::ostream& operator<<(std::ostream& out, StatusCode code) {
  switch (code) {
    case StatusCode::Continue:
      return out << "Continue";
    case StatusCode::SwitchingProtocols:
      return out << "Switching Protocols";
    case StatusCode::OK:
      return out << "OK";
    case StatusCode::Created:
      return out << "Created";
    case StatusCode::Accepted:
      return out << "Accepted";
    case StatusCode::NonAuthoritativeInformation:
      return out << "Non-Authoritative Information";
    case StatusCode::NoContent:
      return out << "No Content";
    case StatusCode::ResetContent:
      return out << "Reset Content";
    case StatusCode::PartialContent:
      return out << "Partial Content";
    case StatusCode::MultipleChoices:
      return out << "Multiple Choices";
    case StatusCode::MovedPermanently:
      return out << "Moved Permanently";
    case StatusCode::Found:
      return out << "Found";
    case StatusCode::SeeOther:
      return out << "See Other";
    case StatusCode::NotModified:
      return out << "Not Modified";
    case StatusCode::UseProxy:
      return out << "Use Proxy";
    // 306 is reserved in HTTP, yet it has an enumerator here and so prints Unused, not
    // unknown(306).
    case StatusCode::Unused:
      return out << "Unused";
    // The redirect codes end at 307: 308 has no enumerator and prints as unknown(308).
    case StatusCode::TemporaryRedirect:
      return out << "Temporary Redirect";
    case StatusCode::BadRequest:
      return out << "Bad Request";
    case StatusCode::Unauthorized:
      return out << "Unauthorized";
    case StatusCode::PaymentRequired:
      return out << "Payment Required";
    case StatusCode::Forbidden:
      return out << "Forbidden";
    case StatusCode::NotFound:
      return out << "Not Found";
    case StatusCode::MethodNotAllowed:
      return out << "Method Not Allowed";
    case StatusCode::NotAcceptable:
      return out << "Not Acceptable";
    case StatusCode::ProxyAuthenticationRequired:
      return out << "Proxy Authentication Required";
    case StatusCode::RequestTimeout:
      return out << "Request Timeout";
    case StatusCode::Conflict:
      return out << "Conflict";
    case StatusCode::Gone:
      return out << "Gone";
    case StatusCode::LengthRequired:
      return out << "Length Required";
    case StatusCode::PreconditionFailed:
      return out << "Precondition Failed";
    // 413, 414 and 416 carry the wording of earlier HTTP/1.1 standards; later ones renamed them,
    // so a peer's own phrase may differ from this text.
    case StatusCode::RequestEntityTooLarge:
      return out << "Request Entity Too Large";
    case StatusCode::RequestURITooLong:
      return out << "Request-URI Too Long";
    case StatusCode::UnsupportedMediaType:
      return out << "Unsupported Media Type";
    case StatusCode::RequestedRangeNotSatisfiable:
      return out << "Requested Range Not Satisfiable";
    case StatusCode::ExpectationFailed:
      return out << "Expectation Failed";
    case StatusCode::InternalServerError:
      return out << "Internal Server Error";
    case StatusCode::NotImplemented:
      return out << "Not Implemented";
    case StatusCode::BadGateway:
      return out << "Bad Gateway";
    case StatusCode::ServiceUnavailable:
      return out << "Service Unavailable";
    case StatusCode::GatewayTimeout:
      return out << "Gateway Timeout";
    case StatusCode::HTTPVersionNotSupported:
      return out << "HTTP Version Not Supported";
  }
  // The cast is needed: streaming the enum itself would choose this same operator again and
  // recurse without end. For 429 the result is unknown(429).
  return out << unknown_prefix << static_cast<int>(code) << ")";
}

}  // namespace http
