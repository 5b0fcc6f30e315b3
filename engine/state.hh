#pragma once
// The client state: the engine's memory on the engine thread.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/signals2/signal.hpp>
#include <boost/uuid/uuid.hpp>

#include "crypto/identity.hh"
#include "engine/configuration.hh"
#include "engine/log_file.hh"
#include "engine/notification.hh"
#include "engine/notification_queue.hh"
#include "engine/observable_set.hh"
#include "engine/records.hh"
#include "engine/settings.hh"
#include "http/proxy.hh"
#include "sched/barrier.hh"
#include "sched/counter.hh"
#include "sched/mutex.hh"
#include "sched/signal.hh"
#include "sched/thread.hh"
#include "vimo/buffer.hh"
#include "vimo/json/json.hh"
#include "vimo/printable.hh"

namespace engine {

/// PendingCode is a code waiting to be redeemed.
struct PendingCode {
  std::string code;
  bool flag = false;
  void serialize(vimo::serialization::Serializer& s);
};

/// State is the engine's central object: it owns the configuration copy,
/// the notification queue, the interface's callbacks and deliveries, the
/// users, the transactions and the files the engine keeps.
///
/// Built, used and destroyed on the engine thread; only `run_deliveries`
/// (and the `deliveries` it guards with `deliveries_mutex`) belong to the
/// interface's thread.
class State : public vimo::Printable {
 public:
  /// Builds the State on the engine thread from a copy of `configuration`:
  /// opens the log file, starts the queue's consumer, loads the saved
  /// state (a corrupt one is moved aside) and posts the first-run event
  /// once per home directory. Raises when a file cannot be written or an
  /// override variable is malformed.
  explicit State(const Configuration& configuration);
  /// Stops the State's coroutines, logs out and finishes the queue; errors
  /// there are logged. May suspend.
  ~State() override;
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  void print(std::ostream& out) const override;

  /// Stops the periodic, poller and picture coroutines (never the calling
  /// one) and resets the session. Suspends while they end.
  void stop_background();
  /// Empties everything a session held: deliveries waiting, transactions,
  /// users, pictures, contacts and the account's collections.
  void reset_session();
  /// Body of the periodic coroutine: posts event 21 every six hours.
  [[noreturn]] void tick();

  // Saved files.
  /// Creates the first-run marker when missing and then posts event 22.
  void check_first_run();
  /// Applies a saved-state document to `settings` and `features`, hands
  /// the features to the notification side and writes the document to the
  /// saved-state file (atomically). A field of the wrong type raises.
  void restore(const vimo::json::Object& object);
  /// Writes `pending_codes` to the pending-codes file (atomically).
  void save_pending_codes();

  // Deliveries to the interface.
  /// Registers `handler` for records of class R.
  template <class R>
  void add_callback(std::function<void(const R&)> handler) {
    std::lock_guard<std::mutex> lock(deliveries_mutex);
    callbacks[R::kind].push_back(record_handler<R>(std::move(handler)));
  }
  /// Queues one delivery of a copy of `record` per handler of its kind.
  /// Never raises.
  void deliver(const PeerTransaction& record);
  void deliver(const UserPresence& record);
  void deliver(const User& record);
  void deliver(const ContactRemoved& record);
  void deliver(const SessionUserRemoved& record);
  void deliver(const ConnectionStatus& record);
  void deliver(const AvatarChanged& record);
  void deliver(const LinkTransaction& record);
  /// Interface thread: runs every queued delivery, also those queued while
  /// it runs. A handler's exception leaves after its delivery was deleted;
  /// the rest stay queued.
  void run_deliveries();

  // Settings the facade changes.
  /// Refuses a missing path or one that is not a directory (Error code 0).
  void set_download_directory(const std::string& path, bool flag);

  LogFile log_file;
  http::Proxy proxy_a;
  http::Proxy proxy_b;
  http::Proxy proxy_c;
  std::string login_error_text;
  std::vector<std::uint8_t> channel_bytes;
  std::string channel_host;
  std::int32_t channel_port = 0;
  std::unique_ptr<NotificationQueue> queue;
  std::unique_ptr<sched::Thread> tick_thread;
  Configuration config;
  std::unique_ptr<sched::Thread> login_thread;
  sched::Mutex login_mutex;
  sched::Barrier connected_barrier;
  sched::Barrier login_idle_barrier;
  std::string download_directory;
  std::int64_t retry_delay;
  std::map<std::uint32_t, std::vector<Handler>> callbacks;
  std::deque<std::unique_ptr<Notification>> deliveries;
  /// Guards `callbacks` and `deliveries`, the members both threads touch.
  std::mutex deliveries_mutex;
  std::unique_ptr<sched::Thread> poller_thread;
  boost::uuids::uuid device_id;
  std::unordered_set<std::uint32_t> contact_ids;
  sched::Mutex contacts_lock;
  std::unordered_map<std::uint32_t, vimo::Buffer> avatars;
  std::unordered_set<std::string> avatar_queue;
  std::unique_ptr<sched::Thread> worker_thread;
  sched::Barrier worker_barrier;
  boost::signals2::signal<void(std::uint32_t, const std::string&)> users_signal;
  sched::Counter pending_creations;
  boost::signals2::signal<void(const std::string&, bool, const std::string&)> code_redeemed;
  std::vector<PendingCode> pending_codes;
  std::string login_text;
  Settings settings;
  std::unordered_map<std::string, std::string> features;
  std::string email;
  std::string password;
  sched::Thread* login_waiter = nullptr;
  ObservableSet<ContactEntry, std::string> contacts;
  boost::signals2::signal<void(const std::string&)> notice_signal;
  sched::Signal channel_connected;
  crypto::Identity identity;

 private:
  template <class R>
  void deliver_record(const R& record);
  void load_saved_state();
  void apply_environment_overrides();
};

}  // namespace engine
