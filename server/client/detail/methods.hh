#pragma once
// Helpers of the request methods of server::Client.

#include <string>
#include <type_traits>

#include "http/request/utility.hh"
#include "server/client/client.hh"
#include "server/client/response_reader.hh"
#include "vimo/core/format.hh"
#include "vimo/ids/uuid.hh"

namespace server {
namespace detail {

/// The text a path parameter stands for before it is escaped: texts as
/// they are, booleans as 1 or 0, numbers in decimal, identifiers in their
/// text form.
inline std::string parameter_text(const std::string& value) { return value; }
inline std::string parameter_text(const char* value) { return value; }
inline std::string parameter_text(bool value) { return value ? "1" : "0"; }
inline std::string parameter_text(const vimo::UUID& value) { return value.to_string(); }
template <class T, class = std::enable_if_t<std::is_integral<T>::value>>
std::string parameter_text(T value) {
  return std::to_string(value);
}

/// The path of `pattern` with every parameter escaped into one segment.
template <class... Args>
std::string path(const char* pattern, const Args&... args) {
  return vimo::format_string(pattern, http::escape(parameter_text(args))...);
}

/// The record of type T that the answer holds; a failed read logs the
/// answer without the client's secrets.
template <class T>
T read_record(const Client& client, const std::string& path, http::Request& request) {
  ResponseReader reader(path, request, client.secrets());
  return T(reader);
}

/// The value of type T under `key` of the answer.
template <class T>
T read_value(const Client& client, const std::string& path, http::Request& request,
             const std::string& key) {
  ResponseReader reader(path, request, client.secrets());
  T value{};
  reader.serialize(key, value);
  return value;
}

}  // namespace detail
}  // namespace server
