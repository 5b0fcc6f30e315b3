#pragma once
// Rendering several values into one text.
//
//     vimo::print_to_string(vimo::PrintSeparator(", "), key_type, bits)
//         == "rsa, 2048"
//
// Values are separated by a space unless a PrintSeparator says otherwise;
// print_to_stream ends with a line break unless a PrintTerminator says
// otherwise, print_to_string with nothing.

#include <ios>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include <boost/optional.hpp>

#include "vimo/core/printable.hh"

namespace vimo {

/// PrintSeparator sets the text written between the values that follow it.
struct PrintSeparator {
  explicit PrintSeparator(std::string text) : text(std::move(text)) {}
  std::string text;
};

/// PrintTerminator sets the text written after the last value.
struct PrintTerminator {
  explicit PrintTerminator(std::string text) : text(std::move(text)) {}
  std::string text;
};

/// PrintState is the state of one print_to_stream call.
struct PrintState {
  std::string terminator = "\n";
  std::string separator = " ";
};

namespace detail {

template <class T, class = void>
struct streamable : std::false_type {};
template <class T>
struct streamable<T,
                  std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
    : std::true_type {};

/// The text between '<' class '>' ... and the address of an object that has
/// no output operation.
constexpr const char* located_at = " located at ";

inline bool print_one(std::ostream&, PrintState& state, bool first, const PrintSeparator& s) {
  state.separator = s.text;
  return first;
}

inline bool print_one(std::ostream&, PrintState& state, bool first, const PrintTerminator& t) {
  state.terminator = t.text;
  return first;
}

inline bool print_one(std::ostream& out, PrintState& state, bool first, const char* text) {
  if (!first) out << state.separator;
  // A null text ends the output, as a failed stream write does.
  if (text == nullptr)
    out.setstate(std::ios::failbit);
  else
    out << text;
  return false;
}

inline bool print_one(std::ostream& out, PrintState& state, bool first,
                      const boost::optional<std::string>& text) {
  if (!first) out << state.separator;
  if (text)
    out << ' ' << *text;
  else
    out << "--";
  return false;
}

template <class T>
bool print_one(std::ostream& out, PrintState& state, bool first, const T& value) {
  if (!first) out << state.separator;
  if constexpr (std::is_base_of<Printable, T>::value) {
    value.print(out);
  } else if constexpr (std::is_pointer<T>::value) {
    out << static_cast<const void*>(value);
  } else if constexpr (streamable<T>::value) {
    out << value;
  } else {
    // Keep the caller's number format for the values that follow.
    std::ios::fmtflags flags = out.flags();
    out << '<' << typeid(T).name() << located_at << std::hex << static_cast<const void*>(&value)
        << '>';
    out.flags(flags);
  }
  return false;
}

}  // namespace detail

/// Writes the values in order, separated, then the terminator.
template <class... Args>
void print_to_stream(std::ostream& out, const Args&... args) {
  PrintState state;
  bool first = true;
  ((first = detail::print_one(out, state, first, args)), ...);
  if (!state.terminator.empty()) out << state.terminator;
}

/// The values in order, separated, without terminator.
template <class... Args>
std::string print_to_string(const Args&... args) {
  static const PrintTerminator none{std::string()};
  std::ostringstream out;
  print_to_stream(out, none, args...);
  return out.str();
}

}  // namespace vimo
