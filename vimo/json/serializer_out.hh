#pragma once
// The JSON writing serializer.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "vimo/serialization/serializer.hh"

namespace vimo {
namespace serialization {
namespace json {

/// SerializerOut is the named-field serializer that writes one JSON
/// document: fields become object members, collections arrays, objects
/// list their members in ascending byte order of keys. The text is built
/// in memory, straight from the fields (no value tree), and written with a
/// terminator by `finish`, or by the destructor when `finish` was not
/// called. A document whose writing was interrupted by an exception is not
/// written by the destructor. An entered place that received no value (a
/// record whose fields are all absent optionals) is written as an empty
/// object. Each field of an object is written once.
///
///     {
///       vimo::serialization::json::SerializerOut out(stream, false);
///       out.serialize("peer", peer);
///     }  // stream now holds {"peer":{...}} and '\n'
class SerializerOut : public serialization::SerializerOut {
 public:
  static constexpr const char* vimo_log_component = "vimo.json.SerializerOut";

  SerializerOut(std::ostream& output, const Version& version, bool versioned);
  SerializerOut(std::ostream& output, bool versioned);
  /// Writes the document unless it was finished or an exception interrupted
  /// the writing; never throws (a failure is logged).
  ~SerializerOut() override;

  /// Writes the document now. Later calls, and the destructor, write
  /// nothing.
  void finish();

  using serialization::Serializer::serialize_value;

  /// Opens the member `name` of the current object (making an empty place
  /// an object), or the next element of the current array. Entering a
  /// member that was written before fails an assertion, except the version
  /// key, for which it returns false: the first version stays.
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
  /// Text that is not UTF-8 raises InvalidValueError naming the field.
  void serialize_value(const std::string& name, std::string& value) override;
  void serialize_value(const std::string& name, Buffer& value) override;
  void serialize_value(const std::string& name, boost::posix_time::ptime& value) override;
  void serialize_option(const std::string& name, bool present,
                        const std::function<void()>& fill) override;

 private:
  /// One place for a value: the root, an object member or an array
  /// element, and what it has become.
  struct Place {
    enum class State { empty, scalar, object, array };
    State state;
    /// Where the place's text starts in `text_`.
    std::size_t start;
    /// Object: index in `members_` of its first member. Array: elements
    /// written.
    std::size_t count;
  };

  /// A member written into the current object: its key and its text
  /// (`"key":value`) in `text_`.
  struct Member {
    std::string key;
    std::size_t begin;
    std::size_t end;
  };

  /// The current place, asserted to be still empty and made a scalar.
  void scalar_place(const std::string& name);
  /// Ends the current place: an empty one becomes {}, an object is closed
  /// with its members in key order.
  void end_place();
  void close_object(Place& place);

  std::string text_;
  std::vector<Place> places_;
  /// The members of every object being written, innermost last.
  std::vector<Member> members_;
  std::string scratch_;
  std::vector<std::size_t> order_;
  bool finished_ = false;
  int uncaught_;
};

}  // namespace json
}  // namespace serialization
}  // namespace vimo
