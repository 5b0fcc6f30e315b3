#pragma once
// Deliveries of records to the interface's handlers.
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
};

/// Handler is an interface handler of one record kind, as the State keeps
/// it: it is called with the record of its kind.
using Handler = std::function<void(const RecordBase&)>;

/// RecordNotification holds a handler and its own copy of a record of
/// class R; destroying it destroys the record, then the handler.
template <class R>
class RecordNotification : public Notification {
 public:
  RecordNotification(Handler handler_, const R& record_)
      : handler(std::move(handler_)), record(record_) {}
  void run() override { handler(record); }
  Handler handler;
  R record;
};

/// Wraps a handler of records of class R as a Handler of its kind.
template <class R>
Handler record_handler(std::function<void(const R&)> handler) {
  return [handler = std::move(handler)](const RecordBase& record) {
    handler(static_cast<const R&>(record));
  };
}

}  // namespace engine
