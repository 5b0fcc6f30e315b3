#pragma once
// The typed operations shared by the raw and the base64-armoured writer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "vimo/core/log.hh"
#include "vimo/serialization/binary/errors.hh"
#include "vimo/serialization/binary/form.hh"
#include "vimo/serialization/binary/version_tag.hh"

struct bignum_st;

namespace vimo {
namespace serialization {

/// ObjectWriter is the writer side of the binary object format: typed
/// operations (little-endian integers, texts, version tags, objects) built
/// on one byte operation that the encoding supplies. Used by one thread;
/// a write that fails leaves what was written before it in the stream.
class ObjectWriter {
 public:
  static constexpr const char* vimo_log_component = "vimo.serialization.binary";

  ObjectWriter() = default;
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;
  virtual ~ObjectWriter();

  /// Writes `size` bytes as they are; vimo::Exception when the stream fails.
  void write(const void* data, std::size_t size) { put(data, size); }

  void write(std::uint8_t value);
  void write(std::uint16_t value);
  void write(std::uint32_t value);
  void write(std::uint64_t value);
  /// 32-bit length, then the bytes.
  void write(const std::string& text);
  /// The text `head` + `tail` as write(text) writes it, without joining
  /// them first: a path kept as its folder and its name, say.
  void write_joined(const std::string& head, const std::string& tail);
  void write(const VersionTag& tag);
  /// A big number: tag 0, 32-bit length, the magnitude most significant
  /// byte first. Zero has no such form (BinaryFormatError).
  void write(const bignum_st* number);

  /// Narrows an enumeration or small number held in 32 bits to 16; a value
  /// above 65535 is a contract violation (assertion).
  void write_checked(std::uint32_t value);

  /// Writes the object's framing: tag, then members (BinaryForm<T>).
  template <class T>
  void write_object(const T& object);

  /// Integers and texts as themselves, anything else as an object.
  template <class T>
  void write_item(const T& item);

  /// A required owned member: the pointee's framing; MissingMemberError
  /// when it is null.
  template <class T>
  void write_owned(const std::unique_ptr<T>& member);

  /// An optional owned member: flag 0 alone, or flag 1 and the pointee.
  template <class T>
  void write_optional(const std::unique_ptr<T>& member);

 protected:
  /// The encoding's byte operation.
  virtual void put(const void* data, std::size_t size) = 0;
};

template <class T>
void ObjectWriter::write_object(const T& object) {
  using Form = BinaryForm<T>;
  VersionTag tag;
  if constexpr (Form::tag_rule == TagRule::own) tag = Form::tag(object);
  if constexpr (Form::tag_rule != TagRule::none) this->write(tag);
  VIMO_LOG_SCOPE(3, "writing %s at %p, version %s", binary_type_name(typeid(T)),
                 static_cast<const void*>(&object), tag);
  Form::write(*this, object);
}

template <class T>
void ObjectWriter::write_item(const T& item) {
  if constexpr (std::is_integral_v<T> || std::is_same_v<T, std::string>)
    this->write(item);
  else
    this->write_object(item);
}

template <class T>
void ObjectWriter::write_owned(const std::unique_ptr<T>& member) {
  if (!member) throw MissingMemberError(binary_type_name(typeid(T)));
  this->write_object(*member);
}

template <class T>
void ObjectWriter::write_optional(const std::unique_ptr<T>& member) {
  this->write(static_cast<std::uint8_t>(member ? 1 : 0));
  if (member) this->write_object(*member);
}

}  // namespace serialization
}  // namespace vimo
