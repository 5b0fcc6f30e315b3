#pragma once
// A record of five values read from the service, each with a change signal.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "vimo/core/printable.hh"
#include "vimo/lifetime/observed_value.hh"
#include "vimo/serialization/serializer.hh"

namespace server {

/// WatchedRecordKind is the kind of a watched record; it travels as text.
enum WatchedRecordKind : std::int32_t {
  watched_kind_0 = 0,
  watched_kind_1 = 1,
};

/// The wire name of `kind`: 1 gives the second name, any other value the
/// first.
std::string to_string(WatchedRecordKind kind);
/// The kind a wire name stands for; a text that names neither is 0.
WatchedRecordKind parse_watched_record_kind(const std::string& text);
std::ostream& operator<<(std::ostream& out, WatchedRecordKind kind);

/// WatchedRecord holds five values whose `changed` signals fire each time
/// the record is read, in the order first_text, second_text, kind,
/// first_count, second_count. A read that fails part-way changes nothing
/// and fires nothing. Copies take the values, not the connections.
class WatchedRecord : public vimo::Printable {
 public:
  WatchedRecord();
  /// Reads the record; raises vimo::serialization::Error when a member is
  /// missing or ill-typed.
  explicit WatchedRecord(vimo::serialization::Serializer& serializer);
  WatchedRecord(const WatchedRecord& other);
  WatchedRecord& operator=(const WatchedRecord& other);

  void serialize(vimo::serialization::Serializer& serializer);
  void print(std::ostream& out) const override;

  vimo::ObservedValue<std::string> first_text;
  vimo::ObservedValue<std::string> second_text;
  vimo::ObservedValue<std::uint64_t> first_count;
  vimo::ObservedValue<std::uint64_t> second_count;
  vimo::ObservedValue<WatchedRecordKind> kind;
};

}  // namespace server
