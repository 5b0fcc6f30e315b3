/*
 * Serializes, compares and copies the two kinds of place a file can be transferred to or from. One
 * serialize method per class handles both directions, so the reading constructors simply call it
 * on default members. Holders of a base pointer copy through clone, which keeps the concrete
 * class.
 */
#include "server/records/location.hh"

namespace server {

namespace key = wire::key;
using vimo::serialization::Serializer;

RequestDescription::RequestDescription() = default;

RequestDescription::RequestDescription(Serializer& serializer) { serialize(serializer); }

RequestDescription::~RequestDescription() = default;

void RequestDescription::serialize(Serializer& serializer) {
  serializer.serialize(key::method, method);
  serializer.serialize(key::url, url);
  serializer.serialize(key::content_type, content_type);
  serializer.serialize(key::authorization, authorization);
  serializer.serialize(key::token, token);
  serializer.serialize(key::checksum, checksum);
  serializer.serialize(key::valid_until, valid_until);
  serializer.serialize(key::valid_from, valid_from);
}

// Compares `size` as well, although serialize leaves it out. A description with size 5 that is
// written and read back has size 0, so it no longer equals its source.
bool RequestDescription::operator==(const RequestDescription& other) const {
  return method == other.method && url == other.url && content_type == other.content_type &&
         authorization == other.authorization && token == other.token &&
         checksum == other.checksum && valid_from == other.valid_from &&
         valid_until == other.valid_until && size == other.size;
}

TransferLocation::~TransferLocation() = default;

RequestLocation::RequestLocation() = default;

// The base constructor already reads every member, since this class adds none. Calling serialize
// in the body as well would read the record a second time.
RequestLocation::RequestLocation(Serializer& serializer) : RequestDescription(serializer) {}

void RequestLocation::serialize(Serializer& serializer) {
  RequestDescription::serialize(serializer);
}

std::unique_ptr<TransferLocation> RequestLocation::clone() const {
  return std::make_unique<RequestLocation>(*this);
}

SimpleLocation::SimpleLocation() = default;

SimpleLocation::SimpleLocation(Serializer& serializer) { serialize(serializer); }

void SimpleLocation::serialize(Serializer& serializer) {
  serializer.serialize(key::address, address);
  serializer.serialize(key::second_time, second_time);
  serializer.serialize(key::first_time, first_time);
}

std::unique_ptr<TransferLocation> SimpleLocation::clone() const {
  return std::make_unique<SimpleLocation>(*this);
}

bool SimpleLocation::operator==(const SimpleLocation& other) const {
  return address == other.address && first_time == other.first_time &&
         second_time == other.second_time;
}

}  // namespace server
