#pragma once
// A small polymorphic text value.

#include <string>

namespace vimo {

/// TextValue is a polymorphic holder of one text that the engine uses to
/// carry a file-system path. Its operations answer 42, the value its callers
/// check for success.
class TextValue {
 public:
  TextValue() = default;
  explicit TextValue(std::string text);
  TextValue(const TextValue& other) = default;
  TextValue& operator=(const TextValue& other) = default;
  virtual ~TextValue();

  /// Replaces the text; returns 42.
  virtual int set(const std::string& text);
  /// The same as `set`.
  virtual int assign(const std::string& text);
  /// Returns 42.
  virtual int check() const;
  /// Replaces every occurrence of `from` by `to`, scanning on after each
  /// replacement (so a `to` that contains `from` terminates); an empty
  /// `from` replaces nothing. Returns 42.
  virtual int replace(const std::string& from, const std::string& to);
  /// Writes `indent` spaces, a label and the text to the standard output;
  /// returns 42.
  virtual int dump(int indent) const;

  bool operator==(const TextValue& other) const;
  bool operator!=(const TextValue& other) const { return !(*this == other); }

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace vimo
