#pragma once
// The text of a log statement: its own format as written, its arguments
// with their control characters escaped, so that a name, a message or an
// answer from outside can neither split a log line in two nor reorder it.

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "vimo/core/controls.hh"
#include "vimo/core/format.hh"

namespace vimo {
namespace log {
namespace detail {

/// One argument of a log statement, written with its controls escaped.
template <class T>
struct Argument {
  const T& value;
};

template <class T>
std::ostream& operator<<(std::ostream& out, const Argument<T>& argument) {
  using U = std::decay_t<T>;
  if constexpr (std::is_pointer_v<U> &&
                std::is_polymorphic_v<std::remove_cv_t<std::remove_pointer_t<U>>>) {
    using Pointee = std::remove_cv_t<std::remove_pointer_t<U>>;
    return out << ::vimo::detail::pointer_text(::vimo::detail::type_name<Pointee>(),
                                               static_cast<const void*>(argument.value));
  } else if constexpr (std::is_same_v<U, char>) {
    return out << escape_controls(std::string(1, argument.value));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    if constexpr (std::is_pointer_v<U>)
      if (argument.value == nullptr) return out << argument.value;
    return out << escape_controls(std::string(std::string_view(argument.value)));
  } else {
    // The statement's format (base, precision, flags) applies to the value;
    // its width to the escaped text.
    std::ostringstream text;
    text.copyfmt(out);
    text.width(0);
    text << argument.value;
    return out << escape_controls(text.str());
  }
}

/// Numbers go as they are: they hold no text.
template <class T>
decltype(auto) argument(const T& value) {
  if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, char>)
    return (value);
  else
    return Argument<T>{value};
}

}  // namespace detail

/// The text of a log statement: `format_string` of the format and the
/// arguments, each argument's control characters escaped
/// (`vimo::escape_controls`). The format's own line breaks stay.
template <class Text, class... Args>
std::string message_text(const Text& text, const Args&... args) {
  return ::vimo::format_string(text, detail::argument(args)...);
}

}  // namespace log
}  // namespace vimo
