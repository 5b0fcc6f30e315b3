#pragma once
// HTTP status codes and their reason phrases.
#include <cstddef>
#include <functional>
#include <ostream>

namespace http {

/// StatusCode is an HTTP status code; its value is the number.
enum class StatusCode : int {
  Continue = 100,
  SwitchingProtocols = 101,
  OK = 200,
  Created = 201,
  Accepted = 202,
  NonAuthoritativeInformation = 203,
  NoContent = 204,
  ResetContent = 205,
  PartialContent = 206,
  MultipleChoices = 300,
  MovedPermanently = 301,
  Found = 302,
  SeeOther = 303,
  NotModified = 304,
  UseProxy = 305,
  Unused = 306,
  TemporaryRedirect = 307,
  BadRequest = 400,
  Unauthorized = 401,
  PaymentRequired = 402,
  Forbidden = 403,
  NotFound = 404,
  MethodNotAllowed = 405,
  NotAcceptable = 406,
  ProxyAuthenticationRequired = 407,
  RequestTimeout = 408,
  Conflict = 409,
  Gone = 410,
  LengthRequired = 411,
  PreconditionFailed = 412,
  RequestEntityTooLarge = 413,
  RequestURITooLong = 414,
  UnsupportedMediaType = 415,
  RequestedRangeNotSatisfiable = 416,
  ExpectationFailed = 417,
  InternalServerError = 500,
  NotImplemented = 501,
  BadGateway = 502,
  ServiceUnavailable = 503,
  GatewayTimeout = 504,
  HTTPVersionNotSupported = 505,
};

/// Writes the reason phrase ("Not Found"), or "unknown(" code ")" for a code
/// without one.
std::ostream& operator<<(std::ostream& out, StatusCode code);

}  // namespace http

namespace std {
template <>
struct hash<http::StatusCode> {
  std::size_t operator()(http::StatusCode code) const { return static_cast<std::size_t>(code); }
};
}  // namespace std
