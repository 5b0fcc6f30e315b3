/*
 * Carries a peer transaction and its endpoint to and from the wire and prints it for logs. A
 * single member list in serialize serves both directions and ends with the status and end helpers
 * inherited from Transaction. Required members let a read error pass to the caller, while members
 * wrapped in `tolerated` fall back to a default.
 */
#include "server/records/peer_transaction.hh"

#include <ostream>
#include <utility>

#include "vimo/core/assert.hh"
#include "vimo/serialization/errors.hh"

namespace server {

namespace key = wire::key;
using vimo::serialization::Serializer;

PeerEndpoint::PeerEndpoint(const std::string& user_id, const vimo::UUID& device_id)
    : user_id(user_id), device_id(device_id) {}

PeerEndpoint::PeerEndpoint(Serializer& serializer) { serialize(serializer); }

void PeerEndpoint::serialize(Serializer& serializer) {
  serializer.serialize(key::user_id, user_id);
  serializer.serialize(key::device_id, device_id);
}

bool PeerEndpoint::operator==(const PeerEndpoint& other) const {
  return user_id == other.user_id && device_id == other.device_id;
}

PeerTransaction::PeerTransaction() = default;

PeerTransaction::PeerTransaction(const std::string& sender_id, std::string text_1,
                                 const vimo::UUID& sender_device_id, std::string recipient_id)
    : Transaction(sender_id, sender_device_id),
      recipient_id(std::move(recipient_id)),
      text_1(std::move(text_1)) {}

PeerTransaction::PeerTransaction(Serializer& serializer) { serialize(serializer); }

PeerTransaction::~PeerTransaction() = default;

namespace {

/// Runs `read`; when the member is missing or ill-typed on reading, runs
/// `fallback` instead. Writing never tolerates a failure.
template <class Read, class Fallback>
void tolerated(Serializer& serializer, Read read, Fallback fallback) {
  // Only serialization errors are caught; anything else thrown by `read` passes through. The
  // fallback must set the member itself, because a failed read may have left it partly filled.
  try {
    read();
  } catch (const vimo::serialization::Error&) {
    VIMO_ASSERT(serializer.in());
    fallback();
  }
}

}  // namespace

// Members are read straight into the object, so an error from a required one can leave the earlier
// ones already replaced.
void PeerTransaction::serialize(Serializer& serializer) {
  serializer.serialize(key::id, id);
  serializer.serialize(key::sender_id, sender_id);
  serializer.serialize(key::text_1, text_1);
  serializer.serialize(key::sender_device_id, sender_device_id);
  serializer.serialize(key::recipient_id, recipient_id);
  serializer.serialize(key::text_2, text_2);
  serializer.serialize(key::recipient_device_id, recipient_device_id);
  serializer.serialize(key::text_3, text_3);
  serializer.serialize(key::text_4, text_4);
  serializer.serialize(key::files, files);
  serializer.serialize(key::number_1, number_1);
  serializer.serialize(key::number_2, number_2);
  serializer.serialize(key::real_1, real_1);
  serializer.serialize(key::real_2, real_2);
  serializer.serialize(key::flag_1, flag_1);
  // Stays true when writing, so then `has_extra` alone decides whether `extra` is written.
  bool read_extra = true;
  tolerated(
      serializer, [&] { serializer.serialize(key::has_extra, has_extra); },
      [&] {
        has_extra = false;
        read_extra = false;
      });
  // `extra` is required once the flag is read as true: its error is not tolerated and fails the
  // whole record.
  if (read_extra && has_extra) {
    serializer.serialize(key::extra, extra);
  }
  tolerated(
      serializer,
      [&] {
        // The local starts as a copy because this lambda also writes: going out, the copy supplies
        // the values and is then moved back unchanged.
        PeerEndpoint read = peer_endpoint;
        serializer.serialize(key::peer_endpoint, read);
        peer_endpoint = std::move(read);
      },
      [&] { peer_endpoint = PeerEndpoint(); });
  serialize_status(serializer);
  tolerated(
      serializer, [&] { serializer.serialize(key::flag_2, flag_2); }, [&] { flag_2 = false; });
  tolerated(
      serializer, [&] { serializer.serialize(key::flag_3, flag_3); }, [&] { flag_3 = false; });
  serialize_end(serializer);
}

// Unlike the base, prints the identifier even when empty: a new transaction with text_1 "A" gives
// "PeerTransaction(, new, from A to )".
void PeerTransaction::print(std::ostream& out) const {
  out << "PeerTransaction(" << id << ", " << status << ", from " << text_1 << " to " << text_2
      << ")";
}

}  // namespace server
