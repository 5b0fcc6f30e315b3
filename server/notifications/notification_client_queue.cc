#include "server/notifications/notification_client_queue.hh"

#include <ostream>
#include <utility>

#include "sched/core/wait.hh"
#include "server/notifications/notification_decoder.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("server.NotificationClientQueue");

namespace server {

namespace {

void raise_ended() { throw NotificationError("the notification client was destroyed"); }

/// Wakes the waiters of `barrier` with the queue's end.
void wake_with_end(sched::Barrier& barrier) {
  if (barrier.waiters().empty()) return;
  barrier.raise(
      std::make_exception_ptr(NotificationError("the notification client was destroyed")));
  barrier.wake_all();
}

}  // namespace

NotificationClientQueue::NotificationClientQueue(std::size_t max_size)
    : max_size_(max_size),
      readable_("notifications readable"),
      writable_("notifications writable") {
  update();
}

NotificationClientQueue::~NotificationClientQueue() { end(); }

void NotificationClientQueue::put(std::unique_ptr<Notification> item) {
  while (!ended_ && items_.size() >= max_size_) {
    VIMO_LOG(2, "%s is full: the reader waits", *this);
    sched::wait(writable_);
  }
  if (ended_) raise_ended();
  items_.push_back(std::move(item));
  update();
}

std::unique_ptr<Notification> NotificationClientQueue::take() {
  while (!ended_ && (held_ || items_.empty())) sched::wait(readable_);
  if (ended_) raise_ended();
  std::unique_ptr<Notification> item = std::move(items_.front());
  items_.pop_front();
  update();
  return item;
}

void NotificationClientQueue::hold() {
  held_ = true;
  update();
}

void NotificationClientQueue::release() {
  held_ = false;
  update();
}

void NotificationClientQueue::clear() {
  if (!items_.empty()) VIMO_LOG(2, "%s: %s notifications deleted", *this, items_.size());
  items_.clear();
  update();
}

void NotificationClientQueue::end() {
  if (ended_) return;
  ended_ = true;
  items_.clear();
  wake_with_end(readable_);
  wake_with_end(writable_);
  readable_.open();
  writable_.open();
}

void NotificationClientQueue::update() {
  if (ended_) return;
  // Only changes: every open and close runs the barrier's change signal.
  const bool readable = !held_ && !items_.empty();
  if (readable != readable_.opened()) {
    if (readable) {
      readable_.open();
    } else {
      readable_.close();
    }
  }
  const bool writable = items_.size() < max_size_;
  if (writable != writable_.opened()) {
    if (writable) {
      writable_.open();
    } else {
      writable_.close();
    }
  }
}

void NotificationClientQueue::print(std::ostream& out) const {
  out << "notification queue of " << items_.size() << (held_ ? ", held" : "");
}

}  // namespace server
