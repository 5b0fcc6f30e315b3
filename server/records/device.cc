#include "server/records/device.hh"

#include <ostream>

#include "server/wire_names.hh"

namespace server {

namespace key = wire::key;
using vimo::serialization::Serializer;

Device::Device() = default;

Device::Device(Serializer& serializer) { serialize(serializer); }

Device::Device(const Device& other) = default;
Device& Device::operator=(const Device& other) = default;

void Device::serialize(Serializer& serializer) {
  serializer.serialize(key::id, id);
  serializer.serialize(key::time_1, time_1);
  serializer.serialize(key::text_1, text_1);
  serializer.serialize(key::name, name);
  serializer.serialize(key::text_2, text_2);
  serializer.serialize(key::text_3, text_3);
}

void Device::print(std::ostream& out) const { out << "Device(" << name.value << ")"; }

TextPair::TextPair(const std::string& first, const std::string& second)
    : first(first), second(second) {}

TextPair::TextPair(Serializer& serializer) { serialize(serializer); }

void TextPair::serialize(Serializer& serializer) {
  serializer.serialize(key::first, first);
  serializer.serialize(key::second, second);
}

void TextPair::print(std::ostream& out) const {
  out << "TextPair(" << second << ", " << first << ")";
}

StringListPair::StringListPair(const std::vector<std::string>& first_list,
                               const std::vector<std::string>& second_list)
    : first_list(first_list), second_list(second_list) {}

StringListPair::StringListPair(Serializer& serializer) { serialize(serializer); }

void StringListPair::serialize(Serializer& serializer) {
  serializer.serialize(key::first_list, first_list);
  serializer.serialize(key::second_list, second_list);
}

void StringListPair::print(std::ostream& out) const {
  out << "StringListPair(" << first_list.size() << " / " << second_list.size() << ")";
}

}  // namespace server
