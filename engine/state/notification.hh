#pragma once
// Deliveries of records to the interface's handlers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "engine/records.hh"

namespace engine {

/// Notification is one queued delivery of a record to one interface
/// handler; the interface's thread runs and deletes it.
class Notification {
 public:
  virtual ~Notification();
  /// Calls the handler with the held record.
  virtual void run() = 0;
  /// Whether this delivery makes `waiting` needless: the same handler and
  /// a record of the same kind and identity, so this one is newer.
  virtual bool supersedes(const Notification& waiting) const = 0;
};

/// The identity of a record as its deliveries see it (the local id of the
/// transaction, link or user; the connection status has one identity).
inline std::uint32_t delivery_key(const PeerTransaction& record) { return record.id; }
inline std::uint32_t delivery_key(const LinkTransaction& record) { return record.id; }
inline std::uint32_t delivery_key(const User& record) { return record.id; }
inline std::uint32_t delivery_key(const UserPresence& record) { return record.user; }
inline std::uint32_t delivery_key(const ContactRemoved& record) { return record.user; }
inline std::uint32_t delivery_key(const SessionUserRemoved& record) { return record.user; }
inline std::uint32_t delivery_key(const AvatarChanged& record) { return record.user; }
inline std::uint32_t delivery_key(const ConnectionStatus&) { return 0; }

/// Handler is an interface handler of one record kind, as the State keeps
/// it: it is called with the record of its kind.
using Handler = std::function<void(const RecordBase&)>;

/// RecordNotification holds a handler and its own copy of a record of
/// class R; destroying it destroys the record, then the handler.
template <class R>
class RecordNotification : public Notification {
 public:
  /// `slot` is the handler's place among the handlers of its kind.
  RecordNotification(Handler handler_, const R& record_, std::size_t slot_)
      : handler(std::move(handler_)), record(record_), slot(slot_) {}
  void run() override { handler(record); }
  bool supersedes(const Notification& waiting) const override {
    auto* other = dynamic_cast<const RecordNotification<R>*>(&waiting);
    return other && other->slot == slot && delivery_key(other->record) == delivery_key(record);
  }
  Handler handler;
  R record;
  std::size_t slot;
};

/// Wraps a handler of records of class R as a Handler of its kind.
template <class R>
Handler record_handler(std::function<void(const R&)> handler) {
  return [handler = std::move(handler)](const RecordBase& record) {
    handler(static_cast<const R&>(record));
  };
}

}  // namespace engine
