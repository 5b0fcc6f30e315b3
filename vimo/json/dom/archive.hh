#pragma once
// vimo/json/dom/: the JSON document tree and its parser.
// The state that JSON archives of the serialization layer build on.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace vimo {
namespace json {
namespace dom {

class Value;

/// Archive is the state of a JSON archive: the text stream, a stack of
/// output frames (one per object or array being written) and a stack of
/// the values a reading archive stands on. Its scalar writers put the comma
/// between the values of one level.
///
///     Archive archive(&out);
///     archive.open();          // after writing '['
///     archive.write(1);        // 1
///     archive.write(2.5);      // ,2.5
///     archive.close();         // before writing ']'
class Archive {
 public:
  /// One level of output: `word` is the owner's own; `first` is true while
  /// nothing has been written at this level.
  struct Frame {
    std::uintptr_t word;
    bool first;
  };

  /// Nothing is written; both stacks start empty.
  explicit Archive(std::ostream* stream);
  /// Writes `value` to the stream at once.
  Archive(std::ostream* stream, const Value& value);

  /// Pushes a frame with `first` set (when an object or array opens).
  void open(std::uintptr_t word = 0);
  /// Pops the top frame (when the object or array closes); an empty stack
  /// fails an assertion.
  void close();

  /// Each writes the separator the top frame asks for, then the value:
  /// integers in decimal, reals in their shortest exact form (a whole real
  /// keeps its fraction), texts quoted and escaped as dom::String writes
  /// them.
  void write(std::uint16_t value);
  void write(std::uint32_t value);
  void write(std::uint64_t value);
  void write(std::int16_t value);
  void write(std::int32_t value);
  void write(std::int64_t value);
  void write(float value);
  void write(double value);
  void write(const std::string& value);

  /// The stream written to; not owned.
  std::ostream* stream;
  std::vector<Frame> frames;
  /// Where a reading archive stands in its parsed tree; not owned.
  std::vector<const Value*> values;

 private:
  /// The comma rule: nothing with no frame or for the first value of a
  /// frame, else a comma.
  void separate();
  /// The separator, then `text`.
  void scalar(const std::string& text);
};

}  // namespace dom
}  // namespace json
}  // namespace vimo
