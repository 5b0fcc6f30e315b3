#pragma once
// A log statement's argument that is the system's own text of several lines.

#include <ostream>

#include "vimo/core/log/message_text.hh"

namespace vimo {
namespace log {

/// Holds an argument that the system itself wrote (a backtrace), so that a
/// log statement keeps its line breaks instead of escaping them. Never for
/// text that comes from outside.
///
///     VIMO_LOG(4, "%s", vimo::log::verbatim(error.backtrace()));
template <class T>
struct Verbatim {
  const T& value;
};

template <class T>
Verbatim<T> verbatim(const T& value) {
  return {value};
}

namespace detail {

template <class T>
std::ostream& operator<<(std::ostream& out, const Argument<Verbatim<T>>& argument) {
  return out << argument.value.value;
}

}  // namespace detail

}  // namespace log
}  // namespace vimo
