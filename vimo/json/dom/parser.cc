/*
 * Turns JSON text into a tree of values with a loop and a stack of open containers. Parser::parse
 * sets a Reader on the stream's buffer; Reader::value opens a container or reads a scalar, stores
 * each finished value in the container on top of the stack, and closes the containers that end
 * there. The bytes of a value pass through get, which counts them against the limit. Malformed
 * text inside a container throws, while a false result at the top level becomes the "no value"
 * error in parse. Since the buffer is read directly, parse must set the stream's end flag itself.
 */
#include "vimo/json/dom/parser.hh"

#include <charconv>
#include <istream>
#include <sstream>
#include <streambuf>
#include <vector>

#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/json/detail/text.hh"

VIMO_LOG_COMPONENT("vimo.json.dom.Parser");

namespace vimo {
namespace json {
namespace dom {

namespace {

constexpr int end_of_input = std::char_traits<char>::eof();
constexpr std::size_t context_characters = 256;

constexpr const char* unusable_message = "the JSON input stream is not usable";
constexpr const char* no_value_message = "no JSON value found";
constexpr const char* too_deep_message = "JSON nests deeper than the limit";
constexpr const char* key_after_comma_message = "a key is expected after the comma";
constexpr const char* colon_message = "a colon is expected";
constexpr const char* value_message = "a value is expected";
constexpr const char* value_after_comma_message = "a value is expected after the comma";
constexpr const char* brace_message = "a closing brace or a comma is expected";
constexpr const char* bracket_message = "a closing bracket or a comma is expected";
constexpr const char* key_ends_message = "the input ends inside a key";
constexpr const char* invalid_escape_message = "invalid escape";
constexpr const char* escape_ends_message = "the escape ends early";
constexpr const char* not_hex_message = "not a hexadecimal digit";
constexpr const char* low_surrogate_message = "a low surrogate is missing";
constexpr const char* lone_low_surrogate_message = "a low surrogate without its high surrogate";
constexpr const char* number_range_message = "the number is out of range";

bool is_whitespace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

/// Reads one value from a stream buffer, character by character, with one
/// character of look-ahead that is never consumed.
class Reader {
 public:
  Reader(std::streambuf& input, std::size_t max_bytes, std::size_t max_elements)
      : input_(input), max_bytes_(max_bytes), max_elements_(max_elements) {}

  bool at_end() const { return at_end_; }

  /// Reads one value into `out`; false when the input holds none here.
  bool value(std::unique_ptr<Value>& out);

 private:
  /// An object or array being read.
  struct Frame {
    // Owns the container; exactly one of the two raw pointers below is set and points to the same
    // heap object, so it stays valid when the stack reallocates or the owner is moved.
    std::unique_ptr<Value> container;
    Object* object;
    Array* array;
    std::string key;  // of the member being read
  };

  int peek() {
    const int c = input_.sgetc();
    if (c == end_of_input) at_end_ = true;
    return c;
  }

  int get() {
    const int c = input_.sbumpc();
    if (c == end_of_input) {
      at_end_ = true;
      return c;
    }
    // The limit itself is allowed: with a maximum of 3 the third byte passes and the fourth
    // throws, already taken from the buffer.
    if (++consumed_ > max_bytes_) throw TooLargeError(max_bytes_);
    return c;
  }

  // Consumes the next character only if it is `c`; a mismatch stays in the input for the next
  // test. The conversion makes bytes above 0x7F compare as the buffer returns them, and the end of
  // input matches no character.
  bool accept(char c) {
    if (peek() != std::char_traits<char>::to_int_type(c)) {
      VIMO_LOG(4, "expected '%c'", c);
      return false;
    }
    get();
    return true;
  }

  void skip_whitespace() {
    while (is_whitespace(peek())) get();
  }

  // Letters that matched stay consumed on failure: "trap" loses "tr" and stops at "a". What
  // follows the word is not looked at, so "truex" matches and leaves "x".
  bool match_word(const char* word) {
    for (const char* p = word; *p != '\0'; ++p)
      if (!accept(*p)) return false;
    return true;
  }

  /// A number, string, boolean or null starting with `c`.
  bool scalar(int c, std::unique_ptr<Value>& out);
  bool number(std::unique_ptr<Value>& out);
  bool string(std::string& out);
  std::uint16_t hex4();
  std::uint32_t code_point();

  /// Opens an object or array whose first character was read.
  void open(std::vector<Frame>& stack, bool object);
  /// Reads a member's key and its colon; `message` when there is no key.
  void key(Frame& frame, const char* message);

  /// A ParseError with the state of the input and what follows.
  ParseError error(const char* message);

  /// Counts a value about to be made: the tree never holds more.
  void count_element() {
    if (++elements_ > max_elements_)
      throw TooLargeError(max_elements_, TooLargeError::Measure::elements);
  }

  std::streambuf& input_;
  std::size_t max_bytes_;
  std::size_t max_elements_;
  std::size_t elements_ = 0;
  std::size_t consumed_ = 0;
  bool at_end_ = false;
};

ParseError Reader::error(const char* message) {
  // Taken before the excerpt is read, so it tells where parsing stopped and not whether the
  // excerpt ran into the end.
  const char* state = at_end_ ? "end of input" : "good";
  std::string following;
  for (std::size_t i = 0; i < context_characters; ++i) {
    // Bypasses get, so the excerpt cannot raise the size error in place of this one. It does
    // consume up to 256 characters of the stream.
    const int c = input_.sbumpc();
    if (c == end_of_input) break;
    following += char(c);
  }
  std::string context = format_string("input %s, then ", state);
  detail::append_quoted(context, following.data(), following.size(), detail::Slash::plain);
  VIMO_LOG(3, "%s (%s)", message, context);
  return ParseError(message, context);
}

// For [1,{}] the bracket pushes an array frame, 1 is stored and the comma leads to the next round.
// The empty object is finished at once and stored as well, then the closing bracket moves the
// array into `done`. With the stack empty, that array is the result.
bool Reader::value(std::unique_ptr<Value>& out) {
  VIMO_LOG(4, "value");
  std::vector<Frame> stack;
  for (;;) {
    // One value, or the opening of a container.
    std::unique_ptr<Value> done;
    skip_whitespace();
    const int c = peek();
    if (c == '{' || c == '[') {
      get();
      open(stack, c == '{');
      skip_whitespace();
      Frame& top = stack.back();
      if (!accept(top.object != nullptr ? '}' : ']')) {
        // The next round expects a value, so an object's key and colon must be read first. Either
        // a key or a closing brace could stand here, hence the message.
        if (top.object != nullptr) key(top, brace_message);
        continue;
      }
      // The container must be moved out before the pop, which destroys the frame that `top` refers
      // to.
      done = std::move(top.container);
      stack.pop_back();
    } else if (!scalar(c, done)) {
      // Only a failure outside all containers returns false; inside one the kind and state of the
      // container choose the message. An array still without elements could also have been closed
      // here, otherwise a comma came just before.
      if (stack.empty()) return false;
      const Frame& top = stack.back();
      if (top.object != nullptr) throw error(value_message);
      throw error(top.array->elements.empty() ? bracket_message : value_after_comma_message);
    }
    // Store the value, then close every container that ends after it.
    for (;;) {
      // Returning before the white space is skipped leaves everything after a top-level value in
      // the stream for the next parse.
      if (stack.empty()) {
        out = std::move(done);
        return true;
      }
      Frame& top = stack.back();
      // A repeated key replaces the earlier value, so {"a":1,"a":2} holds 2, though both values
      // count towards the element limit.
      if (top.array != nullptr)
        top.array->elements.push_back(std::move(done));
      else
        top.object->members.insert_or_assign(std::move(top.key), std::move(done));
      skip_whitespace();
      if (accept(',')) {
        if (top.object != nullptr) {
          skip_whitespace();
          key(top, key_after_comma_message);
        }
        break;
      }
      if (!accept(top.object != nullptr ? '}' : ']'))
        throw error(top.object != nullptr ? brace_message : bracket_message);
      done = std::move(top.container);
      stack.pop_back();
    }
  }
}

void Reader::open(std::vector<Frame>& stack, bool object) {
  VIMO_LOG(4, "%s", object ? "object" : "array");
  // The size is the number of containers already open, so a limit of 2 would accept [[]] and
  // refuse the third bracket of [[[.
  if (stack.size() >= serialization::limits::json_depth) throw error(too_deep_message);
  count_element();
  // The empty braces set both raw pointers to null, which the tests for object or array rely on.
  Frame frame{};
  if (object) {
    auto made = std::make_unique<Object>();
    frame.object = made.get();
    frame.container = std::move(made);
  } else {
    auto made = std::make_unique<Array>();
    frame.array = made.get();
    frame.container = std::move(made);
  }
  stack.push_back(std::move(frame));
}

void Reader::key(Frame& frame, const char* message) {
  if (peek() != '"') throw error(message);
  // The previous key was moved into the map and its string left in an unspecified state, while
  // string() appends; without the clear, old text could remain.
  frame.key.clear();
  // The quote has been seen, so false can only mean that the input ended.
  if (!string(frame.key)) throw error(key_ends_message);
  skip_whitespace();
  if (!accept(':')) throw error(colon_message);
}

bool Reader::scalar(int c, std::unique_ptr<Value>& out) {
  // Counted before the kind is known, so a value over the limit is never built. A character that
  // starts no value is counted too.
  count_element();
  switch (c) {
    case '"': {
      std::string text;
      if (!string(text)) return false;
      out = std::make_unique<String>(std::move(text));
      return true;
    }
    case 't':
      if (!match_word("true")) return false;
      out = std::make_unique<Boolean>(true);
      return true;
    case 'f':
      if (!match_word("false")) return false;
      out = std::make_unique<Boolean>(false);
      return true;
    case 'n':
      if (!match_word("null")) return false;
      out = std::make_unique<Null>();
      return true;
    default:
      if (is_digit(c) || c == '-' || c == '+' || c == '.') return number(out);
      return false;
  }
}

// Collects the longest text that fits the number grammar, then converts it. Leading zeros are
// accepted: 007 gives the Integer 7.
bool Reader::number(std::unique_ptr<Value>& out) {
  VIMO_LOG(4, "number");
  std::string token;
  if (peek() == '-' || peek() == '+') token += char(get());
  std::size_t digits = 0;
  while (is_digit(peek())) {
    token += char(get());
    ++digits;
  }
  bool whole = true;
  if (peek() == '.') {
    whole = false;
    token += char(get());
    while (is_digit(peek())) {
      token += char(get());
      ++digits;
    }
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "-" and
  // "." fail.
  if (digits == 0) return false;
  if (peek() == 'e' || peek() == 'E') {
    whole = false;
    token += char(get());
    if (peek() == '-' || peek() == '+') token += char(get());
    // An exponent needs a digit: "1e" and "1e+" fail, with their characters already consumed.
    if (!is_digit(peek())) return false;
    while (is_digit(peek())) token += char(get());
  }
  // from_chars takes a minus sign but no plus sign.
  const char* first = token.data() + (token[0] == '+' ? 1 : 0);
  const char* last = token.data() + token.size();
  if (whole) {
    std::int64_t integer = 0;
    auto result = std::from_chars(first, last, integer);
    // A whole number too large for 64 bits falls through to the conversion below:
    // 9223372036854775807 is still an Integer, 9223372036854775808 becomes a Real.
    if (result.ec == std::errc() && result.ptr == last) {
      out = std::make_unique<Integer>(integer);
      return true;
    }
  }
  double real = 0;
  auto result = std::from_chars(first, last, real);
  // A number such as 1e999 has no finite double and is refused rather than stored as infinity.
  if (result.ec == std::errc::result_out_of_range) throw error(number_range_message);
  VIMO_ASSERT(result.ec == std::errc() && result.ptr == last);
  out = std::make_unique<Real>(real);
  return true;
}

// Appends the decoded text to `out` without the quotes. False after the opening quote means the
// input ended; a bad escape throws instead.
bool Reader::string(std::string& out) {
  VIMO_LOG(4, "string");
  if (!accept('"')) return false;
  for (;;) {
    const int c = get();
    if (c == end_of_input) return false;
    if (c == '"') return true;
    if (c != '\\') {
      out += char(c);
      continue;
    }
    const int e = get();
    if (e == end_of_input) return false;
    // Must come before the table of plain escapes, which answers -1 for 'u'.
    if (e == 'u') {
      detail::append_utf8(out, code_point());
      continue;
    }
    const int plain = detail::unescaped(char(e));
    if (plain < 0) throw error(invalid_escape_message);
    out += char(plain);
  }
}

std::uint16_t Reader::hex4() {
  std::uint16_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int c = get();
    if (c == end_of_input) throw error(escape_ends_message);
    const int digit = detail::hex_digit_value(c);
    if (digit < 0) throw error(not_hex_message);
    // Each digit moves the earlier ones up four bits: 00e9 goes through 0, 0, 0xe and 0xe9. Four
    // digits fill the 16 bits exactly.
    value = std::uint16_t(value << 4 | digit);
  }
  return value;
}

std::uint32_t Reader::code_point() {
  const std::uint16_t first = hex4();
  if (first >= 0xdc00 && first <= 0xdfff) throw error(lone_low_surrogate_message);
  if (first < 0xd800 || first > 0xdbff) return first;
  if (!accept('\\') || !accept('u')) throw error(low_surrogate_message);
  const std::uint16_t second = hex4();
  if (second < 0xdc00 || second > 0xdfff) throw error(low_surrogate_message);
  // Each half carries ten bits. For d83d followed by de00 they are 0x3d and 0x200, and 0x10000 +
  // 0xf400 + 0x200 gives 0x1f600.
  return 0x10000 + ((std::uint32_t(first) & 0x3ff) << 10) + (second & 0x3ff);
}

}  // namespace

ParseError::ParseError(const std::string& message, const std::string& context)
    : vimo::json::ParseError(message + " (" + context + ")") {}

Parser::Parser(std::size_t max_bytes, std::size_t max_elements)
    : max_bytes_(max_bytes), max_elements_(max_elements) {}

std::unique_ptr<Value> Parser::parse(std::istream& in) const {
  VIMO_LOG_SCOPE(3, "parsing JSON");
  // A stream whose end flag is set is refused here: after "1 2" has been read twice, a third call
  // fails with this message. With a space after the 2 it would fail with the "no value" one.
  if (!in.good() || in.rdbuf() == nullptr) throw vimo::json::ParseError(unusable_message);
  Reader reader(*in.rdbuf(), max_bytes_, max_elements_);
  std::unique_ptr<Value> out;
  bool found = false;
  try {
    found = reader.value(out);
  } catch (...) {
    // Needed on this path too, so that a caller who catches the error can see that the input ran
    // out.
    if (reader.at_end()) in.setstate(std::ios::eofbit);
    throw;
  }
  if (reader.at_end()) in.setstate(std::ios::eofbit);
  if (!found) throw vimo::json::ParseError(no_value_message);
  VIMO_ASSERT(out != nullptr);
  return out;
}

std::unique_ptr<Value> parse(std::istream& in) { return Parser().parse(in); }

std::unique_ptr<Value> parse(const std::string& text) {
  std::istringstream in(text);
  return parse(in);
}

}  // namespace dom
}  // namespace json
}  // namespace vimo
