#include "server/records/link_transaction.hh"

#include <ostream>

namespace server {

namespace key = wire::key;
using vimo::serialization::Serializer;

LinkTransaction::LinkTransaction() = default;

LinkTransaction::LinkTransaction(Serializer& serializer) { serialize(serializer); }

LinkTransaction::~LinkTransaction() = default;

void LinkTransaction::serialize(Serializer& serializer) {
  serializer.serialize(key::link_id, id);
  serializer.serialize(key::count_a, count_a);
  serializer.serialize(key::real_1, real_1);
  serializer.serialize(key::files, files);
  serializer.serialize(key::text_a, text_a);
  serializer.serialize(key::text_b, text_b);
  serializer.serialize(key::real_2, real_2);
  serializer.serialize(key::text_c, text_c);
  serializer.serialize(key::sender_device_id, sender_device_id);
  serializer.serialize(key::sender_id, sender_id);
  serializer.serialize(key::text_d, text_d);
  serialize_status(serializer);
  serializer.serialize(key::option_flag, option_flag);
  serialize_end(serializer);
}

void LinkTransaction::print(std::ostream& out) const {
  out << "LinkTransaction(" << id << ", " << status << ", " << text_c << ")";
}

std::int64_t LinkTransaction::total_size() const {
  std::int64_t total = 0;
  for (const File& file : files) total += file.second;
  return total;
}

}  // namespace server
