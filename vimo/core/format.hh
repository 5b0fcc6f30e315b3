#pragma once
// printf-style formatting of any printable values.
//
//     vimo::format_string("sent %s of %s to %s", done, total, peer);
//
// The syntax is Boost.Format's; every argument is rendered through its own
// stream output, so "%s" serves for any type. Pointers to polymorphic objects
// render as their static class name and address.

#include <ostream>
#include <string>
#include <type_traits>

#include <boost/format.hpp>

namespace vimo {
namespace detail {

/// Reports a format text that does not fit its arguments: logs an error and
/// throws vimo::Error with a message naming the format and the reason.
[[noreturn]] void format_failed(const std::string& format, const boost::io::format_error& error);

/// The text for a pointer to a polymorphic object: "<class>(<address>)".
std::string pointer_text(const std::string& class_name, const void* address);

/// The demangled name of T, computed once per type.
template <class T>
const std::string& type_name();

template <class T>
void feed(boost::format& format, const T& argument) {
  if constexpr (std::is_pointer_v<T> &&
                std::is_polymorphic_v<std::remove_cv_t<std::remove_pointer_t<T>>>) {
    using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
    format % pointer_text(type_name<Pointee>(), static_cast<const void*>(argument));
  } else {
    format % argument;
  }
}

template <class Text, class... Args>
boost::format build(const Text& text, const Args&... args) {
  boost::format format(text);
  (feed(format, args), ...);
  return format;
}

}  // namespace detail

/// Formats `args` by the format text. Throws vimo::Error (after logging
/// it) when the text is malformed or does not fit the arguments.
template <class Text, class... Args>
std::string format_string(const Text& text, const Args&... args) {
  try {
    return detail::build(text, args...).str();
  } catch (const boost::io::format_error& error) {
    detail::format_failed(text, error);
  }
}

/// Writes the formatted text to `out`: either all of it or, on a format
/// error, nothing.
template <class Text, class... Args>
void format_to_stream(std::ostream& out, const Text& text, const Args&... args) {
  try {
    out << detail::build(text, args...);
  } catch (const boost::io::format_error& error) {
    detail::format_failed(text, error);
  }
}

}  // namespace vimo

#include "vimo/core/backtrace.hh"

template <class T>
const std::string& vimo::detail::type_name() {
  static const std::string name = demangle(typeid(T).name());
  return name;
}
