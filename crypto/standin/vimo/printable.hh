#pragma once
// Local stand-in until the support library lands on main.
#include <ostream>
#include <sstream>
#include <string>
namespace vimo {
struct Printable {
  virtual void print(std::ostream& out) const = 0;
  std::string stringify() const { std::ostringstream s; print(s); return s.str(); }
  virtual ~Printable() = default;
};
inline std::ostream& operator<<(std::ostream& out, const Printable& p) { p.print(out); return out; }
}  // namespace vimo
