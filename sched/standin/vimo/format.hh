/*
 * Formats text with `boost::format`, feeding the arguments in one by one.
 */
#pragma once
#include <ostream>
#include <sstream>
#include <string>
#include <boost/format.hpp>
#include "vimo/exception.hh"
namespace vimo {
namespace detail {
inline void feed(boost::format&) {}
// Recursion ends at the overload without arguments: `feed(f, "a", 8)` runs `f % "a"`, then `f %
// 8`.
template <class A, class... R> void feed(boost::format& f, const A& a, const R&... r) { f % a; feed(f, r...); }
}  // namespace detail
template <class... A> std::string format_string(const std::string& fmt, const A&... args) {
  try { boost::format f(fmt); detail::feed(f, args...); return f.str(); }
  catch (const boost::io::format_error& e) { throw Exception(std::string("format error: ") + e.what()); }
}
template <class... A> void format_to_stream(std::ostream& out, const std::string& fmt, const A&... args) {
  // The text is complete before output starts, so a format error leaves `out` untouched.
  out << format_string(fmt, args...);
}
}  // namespace vimo
