#pragma once
// The common base of the service's transaction records and their status.

#include <cstdint>
#include <iosfwd>
#include <string>

#include <boost/optional.hpp>

#include "server/wire_names.hh"
#include "vimo/core/printable.hh"
#include "vimo/ids/uuid.hh"
#include "vimo/serialization/serializer.hh"

namespace server {

/// TransactionStatus is the status of a transaction; the values on the
/// wire are plain integers, and a value outside the twelve is kept as read.
enum TransactionStatus : std::int32_t {
  status_initial = wire::code::transaction_status::initial,
  status_created = wire::code::transaction_status::created,
  status_accepted = wire::code::transaction_status::accepted,
  status_finished = wire::code::transaction_status::finished,
  status_rejected = wire::code::transaction_status::rejected,
  status_canceled = wire::code::transaction_status::canceled,
  status_failed = wire::code::transaction_status::failed,
  status_deleted = wire::code::transaction_status::deleted,
  /// Finished for the sender; a recipient who receives only from storage
  /// can fetch the files now.
  status_finished_stored = wire::code::transaction_status::finished_stored,
  /// The transfer's blocks wait in storage for the recipient.
  status_stored = wire::code::transaction_status::stored,
  status_withdrawn = wire::code::transaction_status::withdrawn,
  status_expired = wire::code::transaction_status::expired,
};

/// The printed name of `status`; empty for a value outside the twelve.
const char* status_name(TransactionStatus status);
/// Writes the status's printed name (nothing for an unknown value).
std::ostream& operator<<(std::ostream& out, TransactionStatus status);
/// Writes the status's name, or a word that says it is absent.
std::ostream& operator<<(std::ostream& out, const boost::optional<TransactionStatus>& status);

/// Refusal is why the recipient's device refused a transaction's files, as
/// the service's record tells both parties: unlike the end reason, which
/// may name that device's folders, it holds only the cause and, for want of
/// room, the two sizes.
struct Refusal {
  void serialize(vimo::serialization::Serializer& serializer);
  bool operator==(const Refusal& other) const;

  /// One of wire::text::refusal_*; another is a later version's cause,
  /// a refusal all the same.
  std::string cause;
  /// With refusal_no_room: the bytes needed (those still to come and the
  /// room that must stay free) and the bytes free.
  std::int64_t needed = 0;
  std::int64_t free = 0;
};

/// Transaction is what the service's two kinds of transaction have in
/// common. Each kind lists these fields itself, in its own order; a record
/// travels with its registered class name under `wire::reserved::type_key`.
class Transaction : public vimo::Printable, public vimo::serialization::PolymorphicSerializable {
 public:
  /// The member under which a transaction names its class.
  static constexpr const char* serialization_type_key = wire::reserved::type_key;

  Transaction();
  Transaction(const std::string& sender_id, const vimo::UUID& sender_device_id);
  Transaction(const Transaction&) = default;
  Transaction& operator=(const Transaction&) = default;
  ~Transaction() override;

  /// Whether the service has not given the record an identifier yet.
  bool id_empty() const { return id.empty(); }
  void print(std::ostream& out) const override;

  std::string id;
  std::string sender_id;
  vimo::UUID sender_device_id;
  TransactionStatus status = status_initial;
  double real_1 = 0.0;
  double real_2 = 0.0;
  bool has_extra = false;
  /// Why the transaction ended (failed, canceled or rejected), as the
  /// device that ended it told the service, and that device; empty and nil
  /// before the end and from services that do not keep them.
  std::string end_reason;
  vimo::UUID end_device;
  /// Why the recipient's device refused the files, when an end was such a
  /// refusal (a canceled status); both parties see it.
  boost::optional<Refusal> end_refusal;

 protected:
  /// Reads or writes `status` as a plain signed 32-bit integer.
  void serialize_status(vimo::serialization::Serializer& serializer);
  /// Reads or writes `end_reason`, `end_device` and `end_refusal` (absent
  /// from the document when it has none); reading tolerates any of them
  /// missing or ill-typed.
  void serialize_end(vimo::serialization::Serializer& serializer);
};

}  // namespace server
