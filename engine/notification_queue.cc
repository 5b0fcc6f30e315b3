/*
 * Buffers events for the interface and hands them one at a time to an installed handler. The
 * post_slot methods pack their arguments into an Event for post, which appends it to events_ and
 * signals wake_; the coroutine begun by start() takes events from the front. Both sides watch
 * stopping_: once it is set, posts are dropped and the consumer leaves its loop. Separately, some
 * process-wide texts sit behind their own mutex, and make_notification_queues builds a queue to
 * suit the configuration.
 */
#include "engine/notification_queue.hh"

#include <mutex>
#include <utility>

#include "engine/configuration.hh"
#include "sched/scheduler.hh"
#include "sched/wait.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("engine.NotificationQueue");

namespace engine {

namespace {

// The notification side's texts are read by the interface's thread too.
std::mutex texts_mutex;
std::string user_text_value;
std::string device_id_value;
std::unordered_map<std::string, std::string> features_value;

}  // namespace

NotificationListener::~NotificationListener() = default;

NotificationQueue::NotificationQueue() = default;

// The consumer's lambda holds this queue, so the coroutine has to be ended here. consumer_ is
// declared last and therefore destroyed first, ahead of the signal, handler and deque that its
// coroutine uses.
NotificationQueue::~NotificationQueue() {
  stopping_ = true;
  if (consumer_ && !consumer_->done()) {
    if (sched::current_scheduler() && sched::current_scheduler()->current())
      consumer_->terminate_now();
    else
      consumer_->terminate();
  }
}

void NotificationQueue::start() {
  // consumer_ stays set after the coroutine ends, so a second call does nothing, even on a
  // finished queue.
  if (consumer_) return;
  consumer_ = std::make_unique<sched::Thread>(
      sched::scheduler(), "notification queue", [this] { consume(); }, false);
}

void NotificationQueue::finish() {
  VIMO_LOG(2, "finishing with %s events undelivered", events_.size());
  // Set before the signal, so that the woken consumer sees it in its loop test. Events still
  // queued are not delivered.
  stopping_ = true;
  wake_.signal();
}

void NotificationQueue::proxy_changed(const http::Proxy& proxy) {
  VIMO_LOG(2, "proxy of type %s", static_cast<std::int32_t>(proxy.type));
}

void NotificationQueue::set_handler(Handler handler) {
  handler_ = std::move(handler);
  // Events may have piled up while no handler was installed; without this signal the consumer
  // would sleep on until the next post.
  wake_.signal();
}

void NotificationQueue::consume() {
  while (!stopping_) {
    // A wake may come from a post, a new handler or finish(), so the conditions are tested afresh
    // each time. Testing before waiting also finds events posted while the handler ran.
    if (events_.empty() || !handler_) {
      sched::wait(wake_);
      continue;
    }
    // Taken off the queue before the call, so a handler that posts or suspends finds the deque
    // consistent and the event is not delivered twice.
    Event event = std::move(events_.front());
    events_.pop_front();
    // The copy keeps the running function alive if set_handler replaces handler_ during the call.
    Handler handler = handler_;
    handler(event);
  }
}

void NotificationQueue::post(Event event) {
  if (stopping_) {
    VIMO_LOG(3, "stopping: event %s dropped", event.slot);
    return;
  }
  VIMO_LOG(3, "posting event %s", event.slot);
  events_.push_back(std::move(event));
  wake_.signal();
}

// The initialisers here and below are positional: slot, flags, texts, number. Reordering the
// fields of Event would break them.
void NotificationQueue::post_slot10(const std::string& link_server_id) {
  post(Event{10, {}, {link_server_id}, 0});
}

void NotificationQueue::post_slot16(bool success, const std::string& message) {
  post(Event{16, {success}, {message}, 0});
}

void NotificationQueue::post_slot17(bool success, const std::string& message) {
  post(Event{17, {success}, {message}, 0});
}

void NotificationQueue::post_slot18(bool success, const std::string& message) {
  post(Event{18, {success}, {message}, 0});
}

// An absent optional travels as an empty text, and its flag tells it from a present but empty one.
// With c absent and d empty, the flags are success, false, true and the last two texts are both
// empty.
void NotificationQueue::post_slot19(bool success, const std::string& a, const std::string& b,
                                    const boost::optional<std::string>& c,
                                    const boost::optional<std::string>& d) {
  post(Event{19, {success, bool(c), bool(d)}, {a, b, c.value_or(""), d.value_or("")}, 0});
}

void NotificationQueue::post_slot21() { post(Event{21, {}, {}, 0}); }

void NotificationQueue::post_slot22() { post(Event{22, {}, {}, 0}); }

void NotificationQueue::post_slot23(std::int32_t proxy_type) {
  post(Event{23, {}, {}, proxy_type});
}

void NotificationQueue::post_slot25(bool changed) { post(Event{25, {changed}, {}, 0}); }

// Values are grouped by type, not by argument position: flag becomes the second flag and message
// the second text.
void NotificationQueue::post_slot26(bool success, const std::string& code, bool flag,
                                    const std::string& message) {
  post(Event{26, {success, flag}, {code, message}, 0});
}

void NotificationQueue::set_user_text(const std::string& text) {
  std::lock_guard<std::mutex> lock(texts_mutex);
  user_text_value = text;
}

void NotificationQueue::set_device_id(const std::string& text) {
  std::lock_guard<std::mutex> lock(texts_mutex);
  device_id_value = text;
}

void NotificationQueue::set_features(const std::unordered_map<std::string, std::string>& features) {
  std::lock_guard<std::mutex> lock(texts_mutex);
  features_value = features;
}

// Returns a copy made under the lock; a reference would be read after the mutex is released.
std::string NotificationQueue::user_text() {
  std::lock_guard<std::mutex> lock(texts_mutex);
  return user_text_value;
}

std::string NotificationQueue::device_id() {
  std::lock_guard<std::mutex> lock(texts_mutex);
  return device_id_value;
}

std::unordered_map<std::string, std::string> NotificationQueue::features() {
  std::lock_guard<std::mutex> lock(texts_mutex);
  return features_value;
}

StateNotificationQueue::StateNotificationQueue() = default;
// The listeners are destroyed before the base destructor ends the consumer.
StateNotificationQueue::~StateNotificationQueue() = default;

void StateNotificationQueue::add_listener(std::unique_ptr<NotificationListener> listener) {
  listeners_.push_back(std::move(listener));
}

NotificationChannel::NotificationChannel(const std::string& host_, std::int32_t port_)
    : host(host_), port(port_) {}

std::unique_ptr<NotificationChannel> NotificationChannel::make(const std::string& host,
                                                               std::int32_t port) {
  VIMO_LOG(2, "notification channel to %s:%s", host, port);
  return std::make_unique<NotificationChannel>(host, port);
}

// The queue comes back without a running consumer or a handler; events posted to it wait until
// both start() and set_handler() have been called.
std::unique_ptr<NotificationQueue> make_notification_queues(const Configuration& configuration) {
  auto queue = std::make_unique<StateNotificationQueue>();
  if (configuration.notifications_enabled)
    queue->add_listener(NotificationChannel::make(configuration.notification_host,
                                                  configuration.notification_port));
  return queue;
}

}  // namespace engine
