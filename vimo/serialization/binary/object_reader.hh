#pragma once
// The typed operations shared by the raw and the base64-armoured reader.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "vimo/core/log.hh"
#include "vimo/serialization/binary/errors.hh"
#include "vimo/serialization/binary/form.hh"
#include "vimo/serialization/binary/version_tag.hh"

struct bignum_st;

namespace vimo {
namespace serialization {

/// ObjectReader is the reader side of the binary object format: typed
/// operations built on one byte operation that the encoding supplies.
///
/// Every length and count read is checked against a fixed ceiling (limits.hh)
/// and, when the encoding knows how many bytes are left in its stream,
/// against those, before anything is allocated: a hostile length raises
/// TooLargeError or ShortReadError instead of taking memory. When the bytes
/// left are unknown (a socket), buffers and texts grow only as their bytes
/// arrive. A truncated stream raises ShortReadError naming the class being
/// read. Objects are filled in place; what was read before a failure stays.
/// Used by one thread.
class ObjectReader {
 public:
  static constexpr const char* vimo_log_component = "vimo.serialization.binary";

  ObjectReader() = default;
  ObjectReader(const ObjectReader&) = delete;
  ObjectReader& operator=(const ObjectReader&) = delete;
  virtual ~ObjectReader();

  /// Reads exactly `size` bytes; ShortReadError when the stream ends first.
  void read(void* data, std::size_t size);

  void read(std::uint8_t& value);
  void read(std::uint16_t& value);
  void read(std::uint32_t& value);
  void read(std::uint64_t& value);
  void read(std::string& text);
  void read(VersionTag& tag);
  /// Fills the caller's big number from its form (tag 0, length, magnitude).
  void read(bignum_st* number);

  /// Fills `object` from its framing (BinaryForm<T>).
  template <class T>
  void read_object(T& object);

  /// Integers and texts as themselves, anything else as an object.
  template <class T>
  void read_item(T& item);

  /// A required owned member: a new default-constructed pointee, read and
  /// then installed. One already held is replaced (with a warning); when
  /// the read fails the member is left empty.
  template <class T>
  void read_owned(std::unique_ptr<T>& member);

  /// An optional owned member: a flag, then the pointee when it is not 0.
  template <class T>
  void read_optional(std::unique_ptr<T>& member);

  /// A 32-bit element count, checked against the ceiling and, when known,
  /// against the bytes left (each element takes at least `element_bytes`).
  std::uint32_t read_count(std::size_t element_bytes);

  /// Upper bound of the bytes still readable, when the encoding knows it.
  std::optional<std::uint64_t> remaining() const;

  /// Raises ShortReadError unless `size` bytes may still be read; names the
  /// class being read. Checks nothing when the bytes left are unknown.
  void require(std::uint64_t size, const char* what);

  /// The class being read, innermost first, for messages ("" at the top).
  std::string context() const;

  /// Keeps the class being read on the reader's stack for messages, and
  /// refuses nesting deeper than the format allows.
  class ObjectScope {
   public:
    ObjectScope(ObjectReader& reader, const std::type_info& type);
    ~ObjectScope();
    ObjectScope(const ObjectScope&) = delete;
    ObjectScope& operator=(const ObjectScope&) = delete;

   private:
    ObjectReader& reader_;
  };

 protected:
  /// The encoding's byte operation: stores up to `size` bytes and returns
  /// how many it stored; fewer only at the end of the data or on failure.
  virtual std::size_t get(void* data, std::size_t size) = 0;
  /// Upper bound of the bytes the encoding can still deliver, if known.
  virtual std::optional<std::uint64_t> available() const = 0;

 private:
  [[noreturn]] void short_read(std::uint64_t wanted, std::uint64_t got) const;

  std::vector<const std::type_info*> objects_;
};

template <class T>
void ObjectReader::read_object(T& object) {
  using Form = BinaryForm<T>;
  VersionTag tag;
  ObjectScope scope(*this, typeid(T));
  if constexpr (Form::tag_rule != TagRule::none) this->read(tag);
  VIMO_LOG_SCOPE(3, "reading %s at %p, version %s", binary_type_name(typeid(T)),
                 static_cast<const void*>(&object), tag);
  if constexpr (Form::tag_rule == TagRule::fixed)
    if (tag.value != 0) throw VersionError(binary_type_name(typeid(T)), tag.value);
  Form::read(*this, object, tag);
}

template <class T>
void ObjectReader::read_item(T& item) {
  if constexpr (std::is_integral_v<T> || std::is_same_v<T, std::string>)
    this->read(item);
  else
    this->read_object(item);
}

template <class T>
void ObjectReader::read_owned(std::unique_ptr<T>& member) {
  if (member) {
    VIMO_WARNING("replacing the %s already held", binary_type_name(typeid(T)));
    member.reset();
  }
  VIMO_LOG(3, "creating %s", binary_type_name(typeid(T)));
  auto fresh = std::make_unique<T>();
  this->read_object(*fresh);
  member = std::move(fresh);
}

template <class T>
void ObjectReader::read_optional(std::unique_ptr<T>& member) {
  if (member) {
    VIMO_WARNING("replacing the %s already held", binary_type_name(typeid(T)));
    member.reset();
  }
  std::uint8_t present = 0;
  this->read(present);
  if (present != 0) this->read_owned(member);
}

}  // namespace serialization
}  // namespace vimo
