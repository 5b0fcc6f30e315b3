#pragma once
// The engine's queue of events: for the event reporter and the interface.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/optional.hpp>

#include "http/settings/proxy.hh"
#include "sched/core/thread.hh"
#include "sched/sync/signal.hh"

namespace engine {

/// The events' slot numbers, one per post operation, named as the reports
/// name the events.
namespace event_slot {
constexpr std::int32_t transfer_mark = 5;
constexpr std::int32_t peer_attempt = 6;
constexpr std::int32_t link_transfer_summary = 7;
constexpr std::int32_t peer_transfer_summary = 8;
constexpr std::int32_t transfer_server_result = 9;
constexpr std::int32_t transaction_record = 10;
constexpr std::int32_t transfer_end = 11;
constexpr std::int32_t transfer_end_details = 12;
constexpr std::int32_t transfer_description = 13;
constexpr std::int32_t link_upload_sizes = 14;
constexpr std::int32_t list_entry_added = 15;
constexpr std::int32_t login_result = 16;
constexpr std::int32_t second_login_result = 17;
constexpr std::int32_t logout_result = 18;
constexpr std::int32_t account_report = 19;
constexpr std::int32_t list_entry_removed = 20;
constexpr std::int32_t login_completed = 21;
constexpr std::int32_t state_created = 22;
constexpr std::int32_t proxy_changed = 23;
constexpr std::int32_t startup_report = 24;
constexpr std::int32_t folder_setting = 25;
constexpr std::int32_t state_operation_result = 26;
constexpr std::int32_t interface_operation_result = 27;
constexpr std::int32_t custom_event = 28;
constexpr std::int32_t file_set_aside = 29;
}  // namespace event_slot

/// Event is one queued notification without a record: its slot number and
/// the payload of that slot's post operation, in argument order by type.
struct Event {
  std::int32_t slot = 0;
  std::vector<bool> flags;
  std::vector<std::string> texts;
  std::int32_t number = 0;
  /// Counts and sizes, in argument order.
  std::vector<std::int64_t> amounts;
  /// Rates and durations, in argument order.
  std::vector<double> reals;
  /// A list argument.
  std::vector<std::string> items;
  /// The properties of an interface event.
  std::map<std::string, std::string> properties;
};

/// The event's name, as the reports and the driver spell it ("login_result",
/// ...); "event_<slot>" for a slot without one.
std::string event_name(std::int32_t slot);

/// NotificationListener is something attached to the queue that lives as
/// long as the queue (the notification channel).
class NotificationListener {
 public:
  virtual ~NotificationListener();
};

/// EventSink receives every event the queue's consumer takes, in order
/// (the event reporter). Engine thread.
class EventSink {
 public:
  virtual ~EventSink();
  /// Handles one event; may suspend. What it throws is logged and dropped
  /// by the queue.
  virtual void deliver(const Event& event) = 0;
  /// The proxy of the engine's HTTP traffic changed.
  virtual void set_proxy(const http::Proxy& proxy);
};

/// NotificationQueue carries events out of the engine: the post operations
/// queue them (unless the queue is stopping, or full: it holds at most
/// limits::queue_events_max, later posts are dropped with a warning) and a
/// consumer coroutine hands them, in order, to every sink and then to the
/// handler the facade installs. A sink or handler that throws is logged;
/// the consumer goes on with the next event. Events that find no handler
/// are held (up to the same bound) for the one installed later.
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
  /// Stops the queue: later posts are dropped; waits (suspends) at most
  /// limits::queue_drain_us for the queued events to be delivered, then
  /// ends the consumer. Called once when the State is destroyed.
  virtual void finish();
  /// Hands the proxy of the engine's HTTP traffic to the sinks.
  virtual void proxy_changed(const http::Proxy& proxy);
  /// Installs the handler of every event (replacing the one before). Does
  /// not suspend.
  void set_handler(Handler handler);
  /// Adds a sink; the queue owns it.
  void add_sink(std::unique_ptr<EventSink> sink);
  bool stopping() const { return stopping_; }
  /// Events not handed to the handler yet (also those held for one).
  std::size_t waiting() const { return events_.size() + held_.size(); }
  /// Events dropped because the queue was full.
  std::size_t dropped() const { return dropped_; }

  // The post operations, one per slot, each named after its event (event_slot).
  /// file_set_aside: one of the engine's files could not be used and was
  /// moved aside (texts: where it stood, where it is kept, why). Never
  /// reported to the event collector: the paths are the person's.
  void post_file_set_aside(const std::string& path, const std::string& moved_to,
                           const std::string& reason);
  /// transfer_mark: a transfer reached a mark.
  void post_transfer_mark(const std::string& transaction, bool flag);
  /// peer_attempt: a connection to the peer was tried.
  void post_peer_attempt(const std::string& transaction, const std::string& text,
                         std::int32_t number);
  /// link_transfer_summary: a link transfer began.
  void post_link_transfer_summary(const std::string& transaction, const std::string& user,
                                  std::int64_t entries, std::int64_t size, std::int32_t text_length,
                                  bool flag, const std::vector<std::string>& items,
                                  bool second_flag);
  /// peer_transfer_summary: a peer transfer began.
  void post_peer_transfer_summary(const std::string& transaction, const std::string& user,
                                  const std::string& text, std::int64_t entries, std::int64_t size,
                                  std::int32_t text_length, bool flag, bool second_flag,
                                  const std::vector<std::string>& items);
  /// transfer_server_result: a transfer's status reached the service.
  void post_transfer_server_result(const std::string& transaction, std::int32_t server_status,
                                   const std::string& text, bool flag, bool second_flag);
  /// transaction_record: a link was deleted.
  void post_transaction_record(const std::string& link_server_id);
  /// transfer_end: a transfer ended.
  void post_transfer_end(const std::string& transaction, std::int32_t outcome, double seconds,
                         std::int32_t number);
  /// transfer_end_details: a transfer ended: its amounts and reason.
  void post_transfer_end_details(const std::string& transaction, std::int32_t outcome, double value,
                                 std::uint64_t size, std::int32_t reason, const std::string& text,
                                 std::int32_t number);
  /// transfer_description: a storage request is tried again.
  void post_transfer_description(const std::string& transaction, const std::string& operation,
                                 const std::string& key, std::int32_t attempt, std::int32_t status,
                                 const std::string& response, const std::string& message);
  /// link_upload_sizes: a link upload's size against the storage quota.
  void post_link_upload_sizes(std::uint64_t upload_size, std::uint64_t used, std::uint64_t quota);
  /// list_entry_added: a user was marked.
  void post_list_entry_added(const std::string& identifier);
  /// login_result: outcome of the e-mail sign-in.
  void post_login_result(bool success, const std::string& message);
  /// second_login_result: outcome of the text sign-in.
  void post_second_login_result(bool success, const std::string& message);
  /// logout_result: outcome of the logout.
  void post_logout_result(bool success, const std::string& message);
  /// account_report: outcome of the account creation or of the text sign-in.
  void post_account_report(bool success, const std::string& a, const std::string& b,
                           const boost::optional<std::string>& c,
                           const boost::optional<std::string>& d);
  /// list_entry_removed: a user was unmarked.
  void post_list_entry_removed(const std::string& identifier);
  /// login_completed: the periodic event.
  void post_login_completed();
  /// state_created: the first-run event.
  void post_state_created();
  /// proxy_changed: the proxy setting changed.
  void post_proxy_changed(std::int32_t proxy_type);
  /// startup_report: a problem report was asked for.
  void post_startup_report();
  /// folder_setting: the download folder changed.
  void post_folder_setting(bool changed);
  /// state_operation_result: outcome of one code redemption.
  void post_state_operation_result(bool success, const std::string& code, bool flag,
                                   const std::string& message);
  /// interface_operation_result: outcome of an operation of the interface.
  void post_interface_operation_result(bool success, const std::string& text,
                                       const std::string& word, const std::string& detail);
  /// custom_event: an event the interface names.
  void post_custom_event(const std::string& name, const std::string& value,
                         const std::map<std::string, std::string>& properties);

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
  void dispatch(const Event& event);
  void hand_over(const Event& event);
  std::deque<Event> events_;
  // Delivered to the sinks, waiting for a handler.
  std::deque<Event> held_;
  Handler handler_;
  std::vector<std::unique_ptr<EventSink>> sinks_;
  bool stopping_ = false;
  bool busy_ = false;
  std::size_t dropped_ = 0;
  sched::Signal wake_{"notification queue"};
  sched::Signal drained_{"notification queue drained"};
  std::unique_ptr<sched::Thread> consumer_;
};

/// StateNotificationQueue is the State's queue: it also owns the listeners
/// attached to it, and clears the process-wide user text and features when
/// it goes.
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

}  // namespace engine
