/*
 * Holds what the transaction kinds share: status names for logs, the refusal record, and the
 * helpers that carry status and end over the wire. Derived classes call serialize_status and
 * serialize_end from their own serialize, at the place their member order needs. A bad status
 * fails the read, whereas bad end details are dropped and the record survives.
 */
#include "server/records/transaction.hh"

#include <ostream>

#include "vimo/core/assert.hh"
#include "vimo/serialization/errors.hh"

namespace server {

const char* status_name(TransactionStatus status) {
  switch (status) {
    case status_initial:
      return "new";
    case status_created:
      return "created";
    case status_accepted:
      return "accepted";
    case status_finished:
      return "finished";
    case status_rejected:
      return "rejected";
    case status_canceled:
      return "canceled";
    case status_failed:
      return "failed";
    case status_deleted:
      return "deleted";
    case status_finished_stored:
      return "finished from storage";
    case status_stored:
      return "stored";
    case status_withdrawn:
      return "withdrawn";
    case status_expired:
      return "expired";
  }
  // Reached for a number outside the enumerators, which serialize_status can let in.
  return "";
}

std::ostream& operator<<(std::ostream& out, TransactionStatus status) {
  return out << status_name(status);
}

std::ostream& operator<<(std::ostream& out, const boost::optional<TransactionStatus>& status) {
  if (status) return out << *status;
  return out << "none";
}

// Both sizes are 64-bit integers, so the compiler would not notice the two keys being swapped;
// `needed` belongs to number_a and `free` to number_b.
void Refusal::serialize(vimo::serialization::Serializer& serializer) {
  serializer.serialize(wire::key::cause, cause);
  serializer.serialize(wire::key::number_a, needed);
  serializer.serialize(wire::key::number_b, free);
}

bool Refusal::operator==(const Refusal& other) const {
  return cause == other.cause && needed == other.needed && free == other.free;
}

Transaction::Transaction() = default;

Transaction::Transaction(const std::string& sender_id, const vimo::UUID& sender_device_id)
    : sender_id(sender_id), sender_device_id(sender_device_id) {}

Transaction::~Transaction() = default;

void Transaction::print(std::ostream& out) const {
  out << "Transaction(";
  // Without an identifier the separator goes too: "Transaction(new)", against "Transaction(t1,
  // created)".
  if (!id.empty()) out << id << ", ";
  out << status << ")";
}

void Transaction::serialize_status(vimo::serialization::Serializer& serializer) {
  // Goes through a plain integer, and `status` changes only after the read succeeds. The enum's
  // underlying type is fixed to 32 bits, so casting an unlisted number is well defined.
  std::int32_t value = status;
  serializer.serialize(wire::key::status, value);
  status = static_cast<TransactionStatus>(value);
}

void Transaction::serialize_end(vimo::serialization::Serializer& serializer) {
  if (serializer.out()) {
    serializer.serialize(wire::key::end_reason, end_reason);
    serializer.serialize(wire::key::end_device, end_device);
    serializer.serialize(wire::key::end_refusal, end_refusal);
    return;
  }
  // Records of services (and snapshots of versions) that kept no end lack
  // both members: read only when there, without an error raised for every
  // record that lacks them. One that cannot be read counts as none.
  end_reason.clear();
  // Cleared before reading, so an object that is read again does not keep the end of its former
  // record.
  end_device = vimo::UUID();
  serializer.serialize_option(wire::key::end_reason, false, [&] {
    try {
      serializer.serialize(wire::key::end_reason, end_reason);
    } catch (const vimo::serialization::Error&) {
      end_reason.clear();
    }
  });
  serializer.serialize_option(wire::key::end_device, false, [&] {
    try {
      serializer.serialize(wire::key::end_device, end_device);
    } catch (const vimo::serialization::Error&) {
      end_device = vimo::UUID();
    }
  });
  end_refusal.reset();
  try {
    serializer.serialize(wire::key::end_refusal, end_refusal);
  } catch (const vimo::serialization::Error&) {
    // Drops a half-read refusal: if `cause` was read but a size was ill-typed, no refusal remains
    // rather than one with wrong sizes.
    end_refusal.reset();
  }
}

}  // namespace server
