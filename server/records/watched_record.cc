/*
 * Moves a five-value record between the wire and observed values. Serialize works on local copies
 * and publishes them only after the last member was read, so observers hear nothing of a failed
 * read.
 */
#include "server/records/watched_record.hh"

#include <ostream>

#include "server/wire_names.hh"

namespace server {

namespace key = wire::key;
using vimo::serialization::Serializer;

std::string to_string(WatchedRecordKind kind) {
  return kind == watched_kind_1 ? wire::kind_name::watched_kind_1 : wire::kind_name::watched_kind_0;
}

WatchedRecordKind parse_watched_record_kind(const std::string& text) {
  return text == wire::kind_name::watched_kind_1 ? watched_kind_1 : watched_kind_0;
}

std::ostream& operator<<(std::ostream& out, WatchedRecordKind kind) {
  return out << to_string(kind);
}

WatchedRecord::WatchedRecord() : kind(watched_kind_0) {}

// Delegates first so that `kind` has a defined value when serialize turns it into text.
WatchedRecord::WatchedRecord(Serializer& serializer) : WatchedRecord() { serialize(serializer); }

WatchedRecord::WatchedRecord(const WatchedRecord& other) = default;
WatchedRecord& WatchedRecord::operator=(const WatchedRecord& other) = default;

void WatchedRecord::serialize(Serializer& serializer) {
  std::string first = first_text.value;
  std::string second = second_text.value;
  std::string kind_text = to_string(kind.value);
  std::uint64_t count_1 = first_count.value;
  std::uint64_t count_2 = second_count.value;
  serializer.serialize(key::first_text, first);
  serializer.serialize(key::second_text, second);
  serializer.serialize(key::kind, kind_text);
  serializer.serialize(key::first_count, count_1);
  serializer.serialize(key::second_count, count_2);
  // Writing ends here; setting the values would fire signals although nothing changed.
  if (serializer.out()) return;
  // Everything was read: assign and tell the observers.
  first_text.set(first);
  second_text.set(second);
  // The values are set one by one: when `kind` changes, both texts are new but both counts are
  // still the former ones. An unknown kind text becomes watched_kind_0, and is written back under
  // that kind's name.
  kind.set(parse_watched_record_kind(kind_text));
  first_count.set(count_1);
  second_count.set(count_2);
}

void WatchedRecord::print(std::ostream& out) const {
  out << "WatchedRecord(" << kind.value << ", text " << first_text.value << ", second "
      << second_count.value << ", first " << first_count.value << ")";
}

}  // namespace server
