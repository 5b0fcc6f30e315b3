#pragma once
// The JSON writing serializer.

#include <iosfwd>
#include <string>
#include <vector>

#include <boost/any.hpp>

#include "vimo/serialization/serializer.hh"

namespace vimo {
namespace serialization {
namespace json {

/// SerializerOut is the named-field serializer that writes one JSON
/// document: fields become object members, collections arrays. The tree is
/// built in memory and written as compact JSON and a terminator by `finish`,
/// or by the destructor when `finish` was not called. A document whose
/// writing was interrupted by an exception is not written by the
/// destructor. An entered place that received no value (a record whose
/// fields are all absent optionals) is written as an empty object.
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

  /// Writes the document now. Throws vimo::json::EncodingError when a text
  /// of the tree is not UTF-8. Later calls, and the destructor, write
  /// nothing.
  void finish();

  using serialization::Serializer::serialize_value;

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
  void serialize_value(const std::string& name, Buffer& value) override;
  void serialize_value(const std::string& name, boost::posix_time::ptime& value) override;
  void serialize_option(const std::string& name, bool present,
                        const std::function<void()>& fill) override;

 private:
  /// The current place, asserted to be still empty.
  boost::any& empty_place(const std::string& name);

  boost::any root_;
  std::vector<boost::any*> current_;
  bool finished_ = false;
  int uncaught_;
};

}  // namespace json
}  // namespace serialization
}  // namespace vimo
