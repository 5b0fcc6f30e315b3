#pragma once
// vimo/ids/: identifiers: 16-byte uuids and three-part version numbers.
// 16-byte identifiers: random ones for devices and transactions, and parsed
// ones from server data.

#include <string>

#include <boost/uuid/uuid.hpp>

#include "vimo/core/exception.hh"
#include "vimo/core/printable.hh"

namespace vimo {

/// UUID is a 16-byte identifier in text order; the default one is nil.
///
///   auto id = vimo::UUID::random();
///   vimo::UUID same(id.to_string());
class UUID : public boost::uuids::uuid, public Printable {
 public:
  /// ParseError is the error raised for text that is no UUID.
  class ParseError : public Error {
   public:
    explicit ParseError(const std::string& text);
    const std::string& text() const { return text_; }

   private:
    std::string text_;
  };

  UUID();
  UUID(const boost::uuids::uuid& bytes);
  /// The empty text gives the nil UUID; other text is parsed.
  explicit UUID(const std::string& text);

  /// Accepts 32 hexadecimal digits of either case, optionally with dashes
  /// after the 4th, 6th, 8th and 10th byte and optionally within braces;
  /// anything after the last digit or brace is ignored.
  void parse(const std::string& text);
  /// A version-4 UUID of 16 bytes from the operating system's random source:
  /// unguessable, and distinct across processes started together.
  static UUID random();
  /// 36 characters: 8-4-4-4-12 lowercase digits.
  std::string to_string() const;
  void print(std::ostream& out) const override;
};

std::string to_string(const UUID& uuid);

}  // namespace vimo
