#pragma once
// JSON text and the system's JSON value tree.
//
// A tree is a boost::any holding one of:
//   object  std::unordered_map<std::string, boost::any>  (writing also takes
//           std::map<std::string, boost::any>)
//   array   std::vector<boost::any>
//   string  std::string, UTF-8 (writing also takes const char*)
//   boolean bool
//   integer std::int64_t (writing also takes the 16- and 32-bit and the
//           unsigned integer types)
//   real    double (writing also takes float)
//   null    vimo::json::Null
//
//     boost::any tree = vimo::json::read(stream);
//     vimo::json::write(std::cout, tree, true);
//
// Objects are written with their members in ascending byte order of keys.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/any.hpp>

#include "vimo/json/error.hh"
#include "vimo/serialization/limits.hh"

namespace vimo {
namespace json {

/// Null stands for JSON null in a tree.
class Null {};

using Object = std::unordered_map<std::string, boost::any>;
using Array = std::vector<boost::any>;

/// What `read` does with integers above the signed 64-bit range.
enum class Unsigned {
  /// Store the signed 64-bit integer with the same bits.
  same_bits,
  /// Store them as std::uint64_t, so that they can be told apart from
  /// negative numbers.
  keep,
};

/// Reads one JSON value from the current position of `in`. Throws
/// ParseError when the text is not JSON (empty and white-space-only input
/// included), is not UTF-8, or nests deeper than the layer's limit, and
/// TooLargeError, having read no further, when the value and the white
/// space before it take more than `max_bytes` bytes or hold more than
/// `max_elements` values (every object, array, string, number, boolean and
/// null counts one). `in` is left in the good state whatever happens.
boost::any read(std::istream& in, Unsigned big = Unsigned::same_bits,
                std::size_t max_bytes = serialization::limits::json_document_bytes,
                std::size_t max_elements = serialization::limits::json_elements);

/// Writes `value` as compact JSON, followed by the terminator character
/// ('\n') when `terminate` is set, and flushes. A tree holding a type not
/// listed above, or an empty tree, fails an assertion before anything is
/// written; a text that is not UTF-8 raises EncodingError, also before
/// anything is written. Stream failures are not reported: `out` is left in
/// the good state.
void write(std::ostream& out, const boost::any& value, bool terminate);

/// The indented JSON text of `value`, without terminator. Fails like
/// `write`.
std::string write_indented(const boost::any& value);

/// The compact JSON text of `value`, without terminator. Fails like
/// `write`.
std::string write_string(const boost::any& value);

/// The terminator `write` appends when asked.
constexpr char terminator = '\n';

std::ostream& operator<<(std::ostream& out,
                         const std::unordered_map<std::string, boost::any>& object);
std::ostream& operator<<(std::ostream& out, const std::map<std::string, boost::any>& object);

namespace detail {
/// Whether `text` is well-formed UTF-8 (RFC 3629: no overlong forms, no
/// surrogates, nothing above U+10FFFF).
bool valid_utf8(const char* text, std::size_t size);
}  // namespace detail

}  // namespace json
}  // namespace vimo

namespace boost {
// Found by argument-dependent lookup for the map types, so that objects can
// be arguments of vimo::format_string and log statements.
using vimo::json::operator<<;
}  // namespace boost
