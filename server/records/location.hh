#pragma once
// Where a transfer's file is uploaded or fetched over HTTP.

#include <cstdint>
#include <memory>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

#include "server/wire_names.hh"
#include "vimo/serialization/serializer.hh"

namespace server {

/// RequestDescription describes an HTTP request that the service prepared
/// (address, headers, the span it is valid in). `size` is the client's own
/// and never travels.
class RequestDescription {
 public:
  RequestDescription();
  explicit RequestDescription(vimo::serialization::Serializer& serializer);
  RequestDescription(const RequestDescription&) = default;
  RequestDescription& operator=(const RequestDescription&) = default;
  virtual ~RequestDescription();

  /// Lists the six texts, then `valid_until`, then `valid_from`.
  void serialize(vimo::serialization::Serializer& serializer);
  bool operator==(const RequestDescription& other) const;

  std::string method;
  std::string url;
  std::string content_type;
  std::string authorization;
  std::string token;
  std::string checksum;
  boost::posix_time::ptime valid_from;
  boost::posix_time::ptime valid_until;
  std::int64_t size = 0;
};

/// TransferLocation is the abstract place of a transfer's file; answers name
/// its class under `wire::reserved::location_type_key`.
class TransferLocation : public vimo::serialization::PolymorphicSerializable {
 public:
  static constexpr const char* serialization_type_key = wire::reserved::location_type_key;

  ~TransferLocation() override;
  /// A new copy of the concrete object; the caller owns it.
  virtual std::unique_ptr<TransferLocation> clone() const = 0;
};

/// RequestLocation is a location reached through a prepared HTTP request.
class RequestLocation : public TransferLocation, public RequestDescription {
 public:
  RequestLocation();
  explicit RequestLocation(vimo::serialization::Serializer& serializer);
  RequestLocation(const RequestLocation&) = default;

  void serialize(vimo::serialization::Serializer& serializer) override;
  std::unique_ptr<TransferLocation> clone() const override;
};

/// SimpleLocation is a location given by an address and a time span.
class SimpleLocation : public TransferLocation {
 public:
  SimpleLocation();
  explicit SimpleLocation(vimo::serialization::Serializer& serializer);
  SimpleLocation(const SimpleLocation&) = default;

  void serialize(vimo::serialization::Serializer& serializer) override;
  std::unique_ptr<TransferLocation> clone() const override;
  bool operator==(const SimpleLocation& other) const;

  std::string address;
  boost::posix_time::ptime first_time;
  boost::posix_time::ptime second_time;
};

}  // namespace server
