#pragma once
// URL-escaped text.
#include <string>

#include "vimo/core/printable.hh"

namespace http {

/// EscapedString is the URL-escaped form of a text, printable as it stands
/// into a path or a query string: ASCII letters, digits and "-._~" stay,
/// every other byte becomes "%XX" (upper-case hexadecimal).
///
///     vimo::format_string("/users/%s", http::EscapedString(name));
class EscapedString : public vimo::Printable {
 public:
  explicit EscapedString(const std::string& raw);

  const std::string& escaped() const { return escaped_; }
  void print(std::ostream& out) const override;

 private:
  std::string escaped_;
};

}  // namespace http
