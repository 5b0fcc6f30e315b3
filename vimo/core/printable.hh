#pragma once
// The interface of objects that print a short self-description.

#include <iosfwd>
#include <string>

namespace vimo {

/// Printable is an interface for objects that describe themselves on a
/// stream; log messages and formatted texts show them through `print`.
class Printable {
 public:
  virtual void print(std::ostream& out) const = 0;
  virtual ~Printable() = default;

  /// The text `print` writes. Throws boost::bad_lexical_cast when the
  /// stream fails while printing.
  std::string stringify() const;
};

std::ostream& operator<<(std::ostream& out, const Printable& object);

}  // namespace vimo
