#pragma once
// The payloads a server reply carries beside its code.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "vimo/core/printable.hh"

namespace server {

/// ReplyCode is the payload of a reply that carries only its code.
class ReplyCode : public vimo::Printable {
 public:
  ReplyCode() = default;
  explicit ReplyCode(std::int32_t code) : code(code) {}
  void print(std::ostream& out) const override;

  std::int32_t code = 0;
};

/// ReplyCodeText is a reply code with a text.
class ReplyCodeText : public ReplyCode {
 public:
  void print(std::ostream& out) const override;

  std::string text;
};

/// ReplyCodeValueText is a reply code with a 32-bit value and a text.
class ReplyCodeValueText : public ReplyCode {
 public:
  void print(std::ostream& out) const override;

  std::int32_t value = 0;
  std::string text;
};

/// The keys under which a reply carries the payload's fields.
struct ReplyFieldNames {
  std::string code = "code";
  std::string value = "value";
  std::string text = "text";
};

}  // namespace server
