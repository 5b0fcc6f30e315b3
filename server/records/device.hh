#pragma once
// The device record and the two pair records of the service.

#include <string>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/optional.hpp>

#include "vimo/core/printable.hh"
#include "vimo/ids/uuid.hh"
#include "vimo/lifetime/observed_value.hh"
#include "vimo/serialization/serializer.hh"

namespace server {

/// Device is one device of a user as the service knows it. Its `name`
/// announces every read; a copy has no listeners.
class Device : public vimo::Printable {
 public:
  Device();
  explicit Device(vimo::serialization::Serializer& serializer);
  Device(const Device& other);
  Device& operator=(const Device& other);

  void serialize(vimo::serialization::Serializer& serializer);
  void print(std::ostream& out) const override;

  vimo::UUID id;
  vimo::ObservedValue<std::string> name;
  boost::optional<std::string> text_1;
  boost::optional<std::string> text_2;
  boost::optional<std::string> text_3;
  boost::optional<boost::posix_time::ptime> time_1;
};

/// TextPair is a pair of texts of the account snapshot.
class TextPair : public vimo::Printable {
 public:
  TextPair() = default;
  TextPair(const std::string& first, const std::string& second);
  explicit TextPair(vimo::serialization::Serializer& serializer);

  void serialize(vimo::serialization::Serializer& serializer);
  void print(std::ostream& out) const override;

  std::string first;
  std::string second;
};

/// StringListPair is a pair of text lists, sent in a list body.
class StringListPair : public vimo::Printable {
 public:
  StringListPair() = default;
  StringListPair(const std::vector<std::string>& first_list,
                 const std::vector<std::string>& second_list);
  explicit StringListPair(vimo::serialization::Serializer& serializer);

  void serialize(vimo::serialization::Serializer& serializer);
  void print(std::ostream& out) const override;

  std::vector<std::string> first_list;
  std::vector<std::string> second_list;
};

}  // namespace server
