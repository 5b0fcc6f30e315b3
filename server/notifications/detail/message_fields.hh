#pragma once
// One message of the notification channel read straight from its text: the
// values in one flat list, and a reading serializer over them.
// Only the notification decoder includes this.

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include <boost/any.hpp>

#include "vimo/serialization/serializer.hh"

namespace server {
namespace detail {

/// MessageFields is the parsed form of one JSON text without a value tree:
/// every value is one entry of a flat list in document order (a container
/// is followed by its elements and knows where they end), and every text,
/// keys included, lies in one shared string. Parsing costs two growing
/// buffers, not one allocation per value.
///
/// The text is read as `vimo::json::read` reads it (same grammar, UTF-8
/// check, depth and size limits; a byte order mark at the very start is
/// passed over; what follows the first value is ignored;
/// integers above the signed 64-bit range keep their bits), and a repeated
/// key counts with its last value, as in the tree.
class MessageFields {
 public:
  enum class Kind : std::uint8_t { null, boolean, integer, real, string, object, array };

  struct Value {
    Kind kind;
    bool boolean;
    /// Where the member's key lies in the texts; empty outside objects.
    std::uint32_t key_offset;
    std::uint32_t key_size;
    /// Strings: where the text lies. Containers: index of the first entry
    /// after their elements.
    std::uint32_t offset;
    std::uint32_t size;
    std::int64_t integer;
    double real;
  };

  /// Parses `text`; vimo::json::ParseError when it is not JSON (or nests too
  /// deep), vimo::json::TooLargeError past the layer's document limit in
  /// bytes or values.
  explicit MessageFields(const std::string& text);

  /// The document's value.
  std::size_t root() const { return 0; }
  const Value& at(std::size_t index) const { return values_[index]; }
  /// The member `name` of object `object` (its last occurrence); -1 when
  /// there is none.
  std::ptrdiff_t member(std::size_t object, const char* name, std::size_t size) const;
  std::ptrdiff_t member(std::size_t object, const std::string& name) const {
    return member(object, name.data(), name.size());
  }
  /// The entry after `index` and everything it contains.
  std::size_t after(std::size_t index) const;
  /// The text of a string value.
  std::string text(std::size_t index) const;
  /// The type a value tree would hold for the value.
  static const std::type_info& held_type(Kind kind);
  /// The value as the layer's value tree holds it.
  boost::any tree(std::size_t index) const;

 private:
  class Builder;

  std::vector<Value> values_;
  std::string texts_;
};

/// FieldReader is the reading serializer over a MessageFields, with the
/// checks and errors of the JSON reading serializer
/// (`vimo::serialization::json::SerializerIn` over the text's tree): a
/// missing field is MissingKeyError, a value of another JSON type
/// TypeError, an integer out of the field's range RangeError, an unreadable
/// time or base64 text InvalidValueError. A real field also takes an
/// integer.
class FieldReader : public vimo::serialization::SerializerIn {
 public:
  FieldReader(const MessageFields& fields, std::size_t start, bool versioned);

  using vimo::serialization::Serializer::serialize_value;

  bool enter(const std::string& name) override;
  void leave(const std::string& name) override;
  void serialize_array(const std::string& name, int size,
                       const std::function<void()>& element) override;
  void serialize_value(const std::string& name, std::int64_t& value) override;
  void serialize_value(const std::string& name, std::uint64_t& value) override;
  void serialize_value(const std::string& name, std::int32_t& value) override;
  void serialize_value(const std::string& name, std::uint32_t& value) override;
  void serialize_value(const std::string& name, std::int8_t& value) override;
  void serialize_value(const std::string& name, std::uint8_t& value) override;
  void serialize_value(const std::string& name, double& value) override;
  void serialize_value(const std::string& name, bool& value) override;
  void serialize_value(const std::string& name, std::string& value) override;
  void serialize_value(const std::string& name, vimo::Buffer& value) override;
  void serialize_value(const std::string& name, boost::posix_time::ptime& value) override;
  void serialize_option(const std::string& name, bool present,
                        const std::function<void()>& fill) override;

 private:
  /// The current value, which must be of `kind`; TypeError naming the field
  /// as a `requested` otherwise.
  const MessageFields::Value& current(const std::string& name, MessageFields::Kind kind,
                                      const std::type_info& requested) const;
  template <class T>
  void read_integer(const std::string& name, T& value);

  const MessageFields& fields_;
  std::vector<std::size_t> current_;
};

}  // namespace detail
}  // namespace server
