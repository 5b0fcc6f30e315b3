#pragma once
// The JSON reading serializer.

#include <iosfwd>
#include <string>
#include <vector>

#include <boost/any.hpp>

#include "vimo/serialization/errors.hh"
#include "vimo/serialization/serializer.hh"

namespace vimo {
namespace serialization {
namespace json {

/// SerializerIn is the named-field serializer that reads one JSON document.
/// The whole document is parsed at construction; reading then walks the
/// tree with strict type and range checks, raising the serialization error
/// classes for anything the document does not hold. The class is open to
/// derivation.
///
///     vimo::serialization::json::SerializerIn in(stream, false);
///     in.partial = true;          // missing fields keep their values
///     in.serialize("peer", peer);
class SerializerIn : public serialization::SerializerIn {
 public:
  static constexpr const char* vimo_log_component = "vimo.json.SerializerIn";

  /// Parses the document from `input`; text that is not JSON raises
  /// serialization::Error with the parse error as its inner exception.
  SerializerIn(std::istream& input, const Version& version, bool versioned);
  SerializerIn(std::istream& input, bool versioned);
  /// Takes over a parsed tree; `tree` is left empty.
  SerializerIn(boost::any&& tree, bool versioned);
  ~SerializerIn() override;

  /// When set, a field missing from the document is skipped instead of
  /// raising MissingKeyError.
  bool partial = false;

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

 protected:
  /// The current value as a T; TypeError naming the field otherwise. The
  /// double instance also takes an integer, which it turns into a double
  /// in the tree.
  template <class T>
  T& current_as(const std::string& name);

  /// Reads a 64-bit integer through the dynamic class and stores it when it
  /// fits T; RangeError otherwise.
  template <class T>
  void read_integer(const std::string& name, T& value);

  /// The value the field being read refers to.
  boost::any& current();

 private:
  boost::any root_;
  std::vector<boost::any*> current_;
};

/// The names the support library uses for the reader's error classes.
using TypeError = serialization::TypeError;
using RangeError = serialization::RangeError;
using ValueError = serialization::InvalidValueError;

}  // namespace json
}  // namespace serialization
}  // namespace vimo
