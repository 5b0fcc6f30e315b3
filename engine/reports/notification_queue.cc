#include "engine/reports/notification_queue.hh"

#include <mutex>
#include <utility>

#include "engine/limits.hh"
#include "engine/log_printers.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/duration.hh"
#include "sched/exceptions.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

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

EventSink::~EventSink() = default;

void EventSink::set_proxy(const http::Proxy&) {}

std::string event_name(std::int32_t slot) {
  switch (slot) {
    case event_slot::transfer_mark:
      return "transfer_mark";
    case event_slot::peer_attempt:
      return "peer_attempt";
    case event_slot::link_transfer_summary:
      return "link_transfer_summary";
    case event_slot::peer_transfer_summary:
      return "peer_transfer_summary";
    case event_slot::transfer_server_result:
      return "transfer_server_result";
    case event_slot::transaction_record:
      return "transaction_record";
    case event_slot::transfer_end:
      return "transfer_end";
    case event_slot::transfer_end_details:
      return "transfer_end_details";
    case event_slot::transfer_description:
      return "transfer_description";
    case event_slot::link_upload_sizes:
      return "link_upload_sizes";
    case event_slot::list_entry_added:
      return "list_entry_added";
    case event_slot::login_result:
      return "login_result";
    case event_slot::second_login_result:
      return "second_login_result";
    case event_slot::logout_result:
      return "logout_result";
    case event_slot::account_report:
      return "account_report";
    case event_slot::list_entry_removed:
      return "list_entry_removed";
    case event_slot::login_completed:
      return "login_completed";
    case event_slot::state_created:
      return "state_created";
    case event_slot::proxy_changed:
      return "proxy_changed";
    case event_slot::startup_report:
      return "startup_report";
    case event_slot::folder_setting:
      return "folder_setting";
    case event_slot::state_operation_result:
      return "state_operation_result";
    case event_slot::interface_operation_result:
      return "interface_operation_result";
    case event_slot::custom_event:
      return "custom_event";
    case event_slot::file_set_aside:
      return "file_set_aside";
  }
  return "event_" + std::to_string(slot);
}

NotificationQueue::NotificationQueue() = default;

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
  if (consumer_) return;
  consumer_ = std::make_unique<sched::Thread>(
      sched::scheduler(), "notification queue", [this] { consume(); }, false);
}

void NotificationQueue::finish() {
  VIMO_LOG(2, "%s: finishing with %s events undelivered", log_name(*this), events_.size());
  stopping_ = true;
  wake_.signal();
  sched::Scheduler* scheduler = sched::current_scheduler();
  bool in_coroutine = scheduler && scheduler->current();
  if (!in_coroutine || !consumer_ || consumer_->done()) return;
  if (consumer_.get() == scheduler->current()) return;
  if ((!events_.empty() || busy_ || (handler_ && !held_.empty())) &&
      !sched::wait_for(drained_, sched::Duration(limits::queue_drain_us)))
    VIMO_WARNING("%s: %s events not delivered in time", log_name(*this), events_.size());
  if (!consumer_->done()) consumer_->terminate_now();
}

void NotificationQueue::proxy_changed(const http::Proxy& proxy) {
  VIMO_LOG(2, "%s: proxy of type %s", log_name(*this), static_cast<std::int32_t>(proxy.type));
  for (auto& sink : sinks_) sink->set_proxy(proxy);
}

void NotificationQueue::set_handler(Handler handler) {
  handler_ = std::move(handler);
  wake_.signal();
}

void NotificationQueue::add_sink(std::unique_ptr<EventSink> sink) {
  sinks_.push_back(std::move(sink));
}

void NotificationQueue::consume() {
  for (;;) {
    if (handler_ && !held_.empty()) {
      Event event = std::move(held_.front());
      held_.pop_front();
      busy_ = true;
      hand_over(event);
      busy_ = false;
      continue;
    }
    if (events_.empty()) {
      drained_.signal();
      if (stopping_) return;
      sched::wait(wake_);
      continue;
    }
    Event event = std::move(events_.front());
    events_.pop_front();
    busy_ = true;
    dispatch(event);
    busy_ = false;
  }
}

void NotificationQueue::dispatch(const Event& event) {
  VIMO_LOG(3, "delivering event %s (%s)", event.slot, event_name(event.slot));
  for (auto& sink : sinks_) {
    try {
      sink->deliver(event);
    } catch (const sched::Terminate&) {
      throw;
    } catch (...) {
      VIMO_ERROR("event %s: a sink failed: %s", event_name(event.slot), vimo::exception_string());
    }
  }
  if (handler_) {
    hand_over(event);
    return;
  }
  // Kept for the handler the interface installs later.
  if (held_.size() >= limits::queue_events_max) {
    if (dropped_++ % 1000 == 0)
      VIMO_WARNING("%s events wait for a handler: event %s dropped", held_.size(), event.slot);
    return;
  }
  held_.push_back(event);
}

void NotificationQueue::hand_over(const Event& event) {
  try {
    Handler handler = handler_;
    handler(event);
  } catch (const sched::Terminate&) {
    throw;
  } catch (...) {
    VIMO_ERROR("event %s: the handler failed: %s", event_name(event.slot),
               vimo::exception_string());
  }
}

void NotificationQueue::post(Event event) {
  if (stopping_) {
    VIMO_LOG(3, "stopping: event %s dropped", event.slot);
    return;
  }
  if (events_.size() >= limits::queue_events_max) {
    if (dropped_++ % 1000 == 0)
      VIMO_WARNING("%s events wait: event %s dropped (%s so far)", events_.size(), event.slot,
                   dropped_);
    return;
  }
  VIMO_LOG(3, "posting event %s", event.slot);
  events_.push_back(std::move(event));
  wake_.signal();
}

namespace {

Event make(std::int32_t slot, std::vector<bool> flags, std::vector<std::string> texts,
           std::int32_t number = 0) {
  Event event;
  event.slot = slot;
  event.flags = std::move(flags);
  event.texts = std::move(texts);
  event.number = number;
  return event;
}

}  // namespace

void NotificationQueue::post_transfer_mark(const std::string& transaction, bool flag) {
  post(make(event_slot::transfer_mark, {flag}, {transaction}));
}

void NotificationQueue::post_peer_attempt(const std::string& transaction, const std::string& text,
                                          std::int32_t number) {
  post(make(event_slot::peer_attempt, {}, {transaction, text}, number));
}

void NotificationQueue::post_link_transfer_summary(const std::string& transaction,
                                                   const std::string& user, std::int64_t entries,
                                                   std::int64_t size, std::int32_t text_length,
                                                   bool flag, const std::vector<std::string>& items,
                                                   bool second_flag) {
  Event event = make(event_slot::link_transfer_summary, {flag, second_flag}, {transaction, user},
                     text_length);
  event.amounts = {entries, size};
  event.items = items;
  post(std::move(event));
}

void NotificationQueue::post_peer_transfer_summary(const std::string& transaction,
                                                   const std::string& user, const std::string& text,
                                                   std::int64_t entries, std::int64_t size,
                                                   std::int32_t text_length, bool flag,
                                                   bool second_flag,
                                                   const std::vector<std::string>& items) {
  Event event = make(event_slot::peer_transfer_summary, {flag, second_flag},
                     {transaction, user, text}, text_length);
  event.amounts = {entries, size};
  event.items = items;
  post(std::move(event));
}

void NotificationQueue::post_transfer_server_result(const std::string& transaction,
                                                    std::int32_t server_status,
                                                    const std::string& text, bool flag,
                                                    bool second_flag) {
  post(make(event_slot::transfer_server_result, {flag, second_flag}, {transaction, text},
            server_status));
}

void NotificationQueue::post_transaction_record(const std::string& link_server_id) {
  post(make(event_slot::transaction_record, {}, {link_server_id}));
}

void NotificationQueue::post_transfer_end(const std::string& transaction, std::int32_t outcome,
                                          double seconds, std::int32_t number) {
  Event event = make(event_slot::transfer_end, {}, {transaction}, number);
  event.amounts = {outcome};
  event.reals = {seconds};
  post(std::move(event));
}

void NotificationQueue::post_transfer_end_details(const std::string& transaction,
                                                  std::int32_t outcome, double value,
                                                  std::uint64_t size, std::int32_t reason,
                                                  const std::string& text, std::int32_t number) {
  Event event = make(event_slot::transfer_end_details, {}, {transaction, text}, number);
  event.amounts = {outcome, static_cast<std::int64_t>(size), reason};
  event.reals = {value};
  post(std::move(event));
}

void NotificationQueue::post_transfer_description(const std::string& transaction,
                                                  const std::string& operation,
                                                  const std::string& key, std::int32_t attempt,
                                                  std::int32_t status, const std::string& response,
                                                  const std::string& message) {
  Event event = make(event_slot::transfer_description, {},
                     {transaction, operation, key, response, message}, attempt);
  event.amounts = {status};
  post(std::move(event));
}

void NotificationQueue::post_link_upload_sizes(std::uint64_t upload_size, std::uint64_t used,
                                               std::uint64_t quota) {
  Event event = make(event_slot::link_upload_sizes, {}, {});
  event.amounts = {static_cast<std::int64_t>(upload_size), static_cast<std::int64_t>(used),
                   static_cast<std::int64_t>(quota)};
  post(std::move(event));
}

void NotificationQueue::post_list_entry_added(const std::string& identifier) {
  post(make(event_slot::list_entry_added, {}, {identifier}));
}

void NotificationQueue::post_login_result(bool success, const std::string& message) {
  post(make(event_slot::login_result, {success}, {message}));
}

void NotificationQueue::post_second_login_result(bool success, const std::string& message) {
  post(make(event_slot::second_login_result, {success}, {message}));
}

void NotificationQueue::post_logout_result(bool success, const std::string& message) {
  post(make(event_slot::logout_result, {success}, {message}));
}

void NotificationQueue::post_account_report(bool success, const std::string& a,
                                            const std::string& b,
                                            const boost::optional<std::string>& c,
                                            const boost::optional<std::string>& d) {
  post(make(event_slot::account_report, {success, bool(c), bool(d)},
            {a, b, c.value_or(""), d.value_or("")}));
}

void NotificationQueue::post_list_entry_removed(const std::string& identifier) {
  post(make(event_slot::list_entry_removed, {}, {identifier}));
}

void NotificationQueue::post_login_completed() { post(make(event_slot::login_completed, {}, {})); }

void NotificationQueue::post_file_set_aside(const std::string& path, const std::string& moved_to,
                                            const std::string& reason) {
  post(make(event_slot::file_set_aside, {}, {path, moved_to, reason}));
}

void NotificationQueue::post_state_created() { post(make(event_slot::state_created, {}, {})); }

void NotificationQueue::post_proxy_changed(std::int32_t proxy_type) {
  post(make(event_slot::proxy_changed, {}, {}, proxy_type));
}

void NotificationQueue::post_startup_report() { post(make(event_slot::startup_report, {}, {})); }

void NotificationQueue::post_folder_setting(bool changed) {
  post(make(event_slot::folder_setting, {changed}, {}));
}

void NotificationQueue::post_state_operation_result(bool success, const std::string& code,
                                                    bool flag, const std::string& message) {
  post(make(event_slot::state_operation_result, {success, flag}, {code, message}));
}

void NotificationQueue::post_interface_operation_result(bool success, const std::string& text,
                                                        const std::string& word,
                                                        const std::string& detail) {
  post(make(event_slot::interface_operation_result, {success}, {text, word, detail}));
}

void NotificationQueue::post_custom_event(const std::string& name, const std::string& value,
                                          const std::map<std::string, std::string>& properties) {
  Event event = make(event_slot::custom_event, {}, {name, value});
  event.properties = properties;
  post(std::move(event));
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
StateNotificationQueue::~StateNotificationQueue() {
  // The reporting context belongs to this State: the next engine of the
  // process never reports this one's user.
  set_user_text("");
  set_features({});
}

void StateNotificationQueue::add_listener(std::unique_ptr<NotificationListener> listener) {
  listeners_.push_back(std::move(listener));
}

NotificationChannel::NotificationChannel(const std::string& host_, std::int32_t port_)
    : host(host_), port(port_) {
  VIMO_LOG(2, "%s: notification channel to %s:%s", log_name(*this), host, port);
}

std::unique_ptr<NotificationChannel> NotificationChannel::make(const std::string& host,
                                                               std::int32_t port) {
  return std::make_unique<NotificationChannel>(host, port);
}

std::string log_name(const NotificationQueue& queue) { return named_object(queue); }
std::string log_name(const NotificationChannel& channel) { return named_object(channel); }

}  // namespace engine
