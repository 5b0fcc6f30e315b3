/*
 * Writes scalars to a borrowed text stream and puts commas between the values of one level. Each
 * write overload first makes the text, then hands it to scalar, where separate consults the top
 * frame before the text goes out. The brackets are the caller's to write, with open after the
 * opening one and close before the closing one.
 */
#include "vimo/json/dom/archive.hh"

#include <ostream>

#include "vimo/core/assert.hh"
#include "vimo/json/detail/text.hh"
#include "vimo/json/dom/value.hh"

namespace vimo {
namespace json {
namespace dom {

Archive::Archive(std::ostream* stream) : stream(stream) {}

Archive::Archive(std::ostream* stream, const Value& value) : Archive(stream) {
  // The delegated constructor only stored the pointer, so null is caught before the dereference.
  // The value bypasses the comma rule.
  VIMO_ASSERT(stream != nullptr);
  value.write(*stream);
}

void Archive::open(std::uintptr_t word) { frames.push_back(Frame{word, true}); }

void Archive::close() {
  VIMO_ASSERT(!frames.empty());
  frames.pop_back();
}

void Archive::separate() {
  VIMO_ASSERT(stream != nullptr);
  if (frames.empty()) return;
  // Writing 1, 2 and 3 in one frame gives 1,2,3: the first value only clears the flag, the later
  // ones find it cleared.
  if (frames.back().first) {
    frames.back().first = false;
    return;
  }
  stream->put(',');
}

void Archive::scalar(const std::string& text) {
  separate();
  stream->write(text.data(), std::streamsize(text.size()));
}

namespace {

template <class I>
std::string integer_text(I value) {
  std::string text;
  detail::append_integer(text, value);
  return text;
}

template <class F>
std::string real_text(F value) {
  std::string text;
  detail::append_real(text, value);
  return text;
}

}  // namespace

void Archive::write(std::uint16_t value) { scalar(integer_text(value)); }
void Archive::write(std::uint32_t value) { scalar(integer_text(value)); }
void Archive::write(std::uint64_t value) { scalar(integer_text(value)); }
void Archive::write(std::int16_t value) { scalar(integer_text(value)); }
void Archive::write(std::int32_t value) { scalar(integer_text(value)); }
void Archive::write(std::int64_t value) { scalar(integer_text(value)); }
void Archive::write(float value) { scalar(real_text(value)); }
void Archive::write(double value) { scalar(real_text(value)); }

void Archive::write(const std::string& value) {
  std::string quoted;
  detail::append_quoted(quoted, value.data(), value.size(), detail::Slash::escaped);
  scalar(quoted);
}

}  // namespace dom
}  // namespace json
}  // namespace vimo
