#pragma once
// The queue between the notification client's reader and its owner.

#include <cstddef>
#include <deque>
#include <memory>

#include "sched/sync/barrier.hh"
#include "server/notifications/notification.hh"
#include "vimo/core/printable.hh"

namespace server {

/// NotificationClientQueue is the notification client's queue: the
/// reader puts, the owner takes. It can be held (items stay but are not
/// handed out) and, at the client's end, ended, which wakes every taker with
/// NotificationError. Engine thread only.
class NotificationClientQueue : public vimo::Printable {
 public:
  /// Held and empty; at most `max_size` items before `put` waits.
  explicit NotificationClientQueue(std::size_t max_size);
  /// Wakes takers and putters with NotificationError first (see `end`).
  ~NotificationClientQueue() override;

  /// Appends `item`; first suspends while the queue is full.
  void put(std::unique_ptr<Notification> item);
  /// Takes the oldest item; suspends while the queue is held or empty.
  /// Raises NotificationError once the queue has ended.
  [[nodiscard]] std::unique_ptr<Notification> take();
  /// Stops handing out items; they stay. Does not suspend.
  void hold();
  /// Hands out items again. Does not suspend.
  void release();
  /// Deletes every item. Does not suspend.
  void clear();
  /// Wakes every coroutine waiting in `take` or `put` with
  /// NotificationError; later calls raise it too. Does not suspend.
  void end();

  std::size_t size() const { return items_.size(); }
  bool held() const { return held_; }
  void print(std::ostream& out) const override;

 private:
  void update();

  std::deque<std::unique_ptr<Notification>> items_;
  std::size_t max_size_;
  bool held_ = true;
  bool ended_ = false;
  /// Open while a take would not wait (or the queue has ended).
  sched::Barrier readable_;
  /// Open while a put would not wait (or the queue has ended).
  sched::Barrier writable_;
};

}  // namespace server
