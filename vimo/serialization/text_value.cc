#include "vimo/serialization/text_value.hh"

#include <iostream>
#include <utility>

namespace vimo {

namespace {

constexpr int success = 42;
constexpr const char* dump_label = "text = ";

}  // namespace

TextValue::TextValue(std::string text) : text_(std::move(text)) {}

TextValue::~TextValue() = default;

int TextValue::set(const std::string& text) {
  text_ = text;
  return success;
}

int TextValue::assign(const std::string& text) { return set(text); }

int TextValue::check() const { return success; }

int TextValue::replace(const std::string& from, const std::string& to) {
  if (from.empty()) return success;
  std::string::size_type position = 0;
  while ((position = text_.find(from, position)) != std::string::npos) {
    text_.replace(position, from.size(), to);
    position += to.size();
  }
  return success;
}

int TextValue::dump(int indent) const {
  std::cout << std::string(indent > 0 ? indent : 0, ' ') << dump_label << text_ << std::endl;
  return success;
}

bool TextValue::operator==(const TextValue& other) const {
  return this == &other || text_ == other.text_;
}

}  // namespace vimo
