#pragma once
// Local stand-in until the support library lands on main.
#include <boost/format.hpp>
#include <string>
#include "vimo/exception.hh"
namespace vimo {
namespace detail {
inline void feed(boost::format&) {}
template <class A, class... R> void feed(boost::format& f, const A& a, const R&... r) { f % a; feed(f, r...); }
}  // namespace detail
template <class... A> std::string format_string(const std::string& fmt, const A&... args) {
  try { boost::format f(fmt); detail::feed(f, args...); return f.str(); }
  catch (const boost::io::format_error& e) { throw Exception(e.what()); }
}
}  // namespace vimo
