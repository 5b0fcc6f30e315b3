#pragma once
// The engine's queue of events for the interface.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/optional.hpp>

#include "http/proxy.hh"
#include "sched/signal.hh"
#include "sched/thread.hh"

namespace engine {

class Configuration;

/// Event is one queued notification without a record: its slot number and
/// the payload of that slot's post operation, in argument order.
struct Event {
  std::int32_t slot = 0;
  std::vector<bool> flags;
  std::vector<std::string> texts;
  std::int32_t number = 0;
};

/// NotificationListener is something attached to the queue that lives as
/// long as the queue (the notification channel).
class NotificationListener {
 public:
  virtual ~NotificationListener();
};

/// NotificationQueue carries events to the interface: the post operations
/// queue them (unless the queue is stopping) and a consumer coroutine hands
/// them, in order, to the handler the facade installs. Events posted while
/// no handler is installed wait for one.
///
/// Engine thread only.
class NotificationQueue {
 public:
  using Handler = std::function<void(const Event&)>;
  NotificationQueue();
  virtual ~NotificationQueue();
  NotificationQueue(const NotificationQueue&) = delete;
  NotificationQueue& operator=(const NotificationQueue&) = delete;

  /// Starts the consumer coroutine on the current scheduler.
  void start();
  /// Stops the queue: later posts are dropped and the consumer ends at its
  /// next wait. Called once when the State is destroyed.
  virtual void finish();
  /// Receives the first proxy setting.
  virtual void proxy_changed(const http::Proxy& proxy);
  /// Installs the handler of every event (replacing the one before) and
  /// wakes the consumer. Does not suspend.
  void set_handler(Handler handler);
  bool stopping() const { return stopping_; }
  std::size_t waiting() const { return events_.size(); }

  void post_slot10(const std::string& link_server_id);
  void post_slot16(bool success, const std::string& message);
  void post_slot17(bool success, const std::string& message);
  void post_slot18(bool success, const std::string& message);
  void post_slot19(bool success, const std::string& a, const std::string& b,
                   const boost::optional<std::string>& c, const boost::optional<std::string>& d);
  void post_slot21();
  void post_slot22();
  void post_slot23(std::int32_t proxy_type);
  void post_slot25(bool changed);
  void post_slot26(bool success, const std::string& code, bool flag, const std::string& message);

  /// The notification side's process-wide texts.
  static void set_user_text(const std::string& text);
  static void set_device_id(const std::string& text);
  static void set_features(const std::unordered_map<std::string, std::string>& features);
  static std::string user_text();
  static std::string device_id();
  static std::unordered_map<std::string, std::string> features();

 private:
  void post(Event event);
  void consume();
  std::deque<Event> events_;
  Handler handler_;
  bool stopping_ = false;
  sched::Signal wake_{"notification queue"};
  std::unique_ptr<sched::Thread> consumer_;
};

/// StateNotificationQueue is the State's queue: it also owns the listeners
/// attached to it.
class StateNotificationQueue : public NotificationQueue {
 public:
  StateNotificationQueue();
  ~StateNotificationQueue() override;
  void add_listener(std::unique_ptr<NotificationListener> listener);
  const std::vector<std::unique_ptr<NotificationListener>>& listeners() const { return listeners_; }

 private:
  std::vector<std::unique_ptr<NotificationListener>> listeners_;
};

/// NotificationChannel connects the State's queue to the notification
/// server. It holds the endpoint; the connection itself belongs to the
/// notification-channel work that plugs in here.
class NotificationChannel : public NotificationListener {
 public:
  static std::unique_ptr<NotificationChannel> make(const std::string& host, std::int32_t port);
  NotificationChannel(const std::string& host, std::int32_t port);
  const std::string host;
  const std::int32_t port;
};

/// The State's queue for `configuration`, with the notification channel
/// attached when notifications are enabled.
std::unique_ptr<NotificationQueue> make_notification_queues(const Configuration& configuration);

}  // namespace engine
