#pragma once
// The client state: the engine's memory on the engine thread.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/signals2/signal.hpp>
#include <boost/uuid/uuid.hpp>

#include "crypto/identity/identity.hh"
#include "crypto/identity/key_record.hh"
#include "crypto/identity/user_keys.hh"
#include "engine/config/configuration.hh"
#include "engine/config/settings.hh"
#include "engine/machine/machine_host.hh"
#include "engine/machine/transaction_machine.hh"
#include "engine/records.hh"
#include "engine/reports/log_file.hh"
#include "engine/reports/notification_queue.hh"
#include "engine/state/account.hh"
#include "engine/state/notification.hh"
#include "engine/state/observed_map.hh"
#include "engine/state/session_client.hh"
#include "engine/transactions/transaction.hh"
#include "engine/transactions/transaction_host.hh"
#include "http/settings/proxy.hh"
#include "sched/core/thread.hh"
#include "sched/duration.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/counter.hh"
#include "sched/sync/mutex.hh"
#include "sched/sync/signal.hh"
#include "server/client/client.hh"
#include "server/notifications/notification.hh"
#include "server/records/account_snapshot.hh"
#include "server/records/answers.hh"
#include "server/records/device.hh"
#include "server/records/link_transaction.hh"
#include "server/records/peer_transaction.hh"
#include "server/records/user.hh"
#include "vimo/bytes/buffer.hh"
#include "vimo/core/printable.hh"
#include "vimo/json/json.hh"

namespace server {
class NotificationClient;
}

namespace engine {

/// PendingCode is a code waiting to be redeemed.
struct PendingCode {
  std::string code;
  bool flag = false;
  void serialize(vimo::serialization::Serializer& s);
};

/// DeviceKey keys the device collection by the device identifier.
struct DeviceKey {
  vimo::UUID operator()(const server::Device& device) const { return device.id; }
};

/// State is the engine's central object: it owns the configuration copy,
/// the notification queue, the interface's callbacks and deliveries, the
/// users, the transactions and the files the engine keeps.
///
/// Built, used and destroyed on the engine thread; only `run_deliveries`
/// (and the `deliveries` it guards with `deliveries_mutex`) belong to the
/// interface's thread.
class State : public vimo::Printable, public TransactionHost {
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
  /// Overwrites and empties the credentials of a sign-in attempt. The
  /// login calls it once the attempt is over; the session reset too.
  void wipe_credentials();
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
  void deliver(const PeerTransaction& record) override;
  void deliver(const UserPresence& record);
  void deliver(const User& record);
  void deliver(const ContactRemoved& record);
  void deliver(const SessionUserRemoved& record);
  void deliver(const ConnectionStatus& record);
  void deliver(const AvatarChanged& record);
  void deliver(const LinkTransaction& record) override;
  /// Interface thread: runs every queued delivery, also those queued while
  /// it runs. A handler's exception leaves after its delivery was deleted;
  /// the rest stay queued.
  void run_deliveries();
  /// The same until `until`; true when none waits any more.
  bool run_deliveries(std::chrono::steady_clock::time_point until);
  /// Sets the function that tells the interface to poll soon: it runs on
  /// the engine thread, outside the lock, each time deliveries or events
  /// start to wait (the queue was empty), and on the polling thread when a
  /// poll leaves some waiting; it must only hand over to the polling
  /// thread. An empty function tells nothing.
  void set_wake(std::function<void()> function);
  /// Runs the wake function, if one is set. Never raises.
  void wake_interface() noexcept;

  // The session.
  /// The server client; raises Error -101 when `required` and not signed in.
  server::Client& require_logged_in(bool required) override;
  /// The signed-in user's record; asserts a session.
  const server::Self& session_user() const override;
  /// This device's server record, passport and the user's keys; each
  /// asserts that the login set it.
  server::Device& current_device() override;
  crypto::KeyRecord& device_passport() override;
  crypto::UserKeys& user_identity() override;
  bool has_device_passport() const;
  /// Changes this device's properties on the server (suspends) and takes
  /// over the server's answer and its passport, which is saved.
  void update_device(const boost::optional<std::string>& first,
                     const boost::optional<std::string>& second,
                     const boost::optional<std::string>& third);
  /// The synchronisation result's transfer with that server id, or null.
  const server::PeerTransaction* synchronized_peer(const std::string& server_id) const override;
  bool account_synchronized() const override;
  const crypto::Identity& device_identity() const override;

  // The rest of what the transfer machines ask (state_machine_host.cc).
  bool has_session() const override;
  NotificationQueue* event_queue() override;
  const Configuration& configuration() const override;
  const std::string& download_folder() const override;
  sched::Counter& creations_pending() override;
  sched::Mutex& link_registration() override;
  std::shared_ptr<net::PeerDirectory> peer_directory() override;
  machine::LocalCopySettings local_copy_settings() const override;
  const std::unordered_map<std::string, std::string>& account_features() const override;

  // The user set (user_set.cc).
  /// The stored user of a local id; raises UserNotFound.
  server::User& find_user(std::uint32_t id);
  /// The stored user of a key, fetched from the server (suspends) when
  /// unknown and `fetch` is set; raises UserNotFound otherwise.
  server::User& find_or_fetch(const std::string& key, bool fetch) override;
  /// Asks the server for the user and stores it (suspends).
  server::User& fetch_user(const std::string& key, bool notify, bool contact);
  /// Inserts or updates a user; a new one gets the next local id.
  server::User& store_user(const server::User& record, bool notify, bool contact) override;
  /// The interface record of a stored user.
  User user_record(std::uint32_t id, const server::User& record) const;
  std::uint32_t user_id(const std::string& key);
  /// The same, 0 when the user cannot be resolved.
  std::uint32_t user_id_or_zero(const std::string& key);
  server::User& find_user_if(const std::function<bool(std::uint32_t, const server::User&)>& match);
  server::User& find_by_detail(const std::string& detail);
  std::vector<User> search_list(const std::string& query);
  /// The user's picture; raises Error -12 and queues the request once
  /// while there is none.
  vimo::WeakBuffer avatar(const std::string& key);
  /// Applies the users of a synchronisation.
  void update_users(const std::vector<server::User>& records, bool initial);
  /// A device of `key` came online or went offline.
  void on_user_presence(const std::string& key, bool online, const vimo::UUID& device,
                        bool connected);
  void on_contact_removed(const std::string& key);

  // The transaction list (transaction_list.cc).
  std::uint32_t create_link(const Transaction::Files& files, const std::string& message, bool flag);
  Transaction& send_files(const std::string& recipient, Transaction::Files files,
                          const std::string& message);
  Transaction& send_files_alt(const std::string& recipient, const vimo::UUID& device,
                              Transaction::Files files, const std::string& message);
  /// The built-in sender gives the signed-in user the file or folder `files`.
  std::uint32_t start_builtin_reception(const std::string& files, std::int64_t delay);
  /// Opens the transaction's yes (`flag`) or no barrier; an unknown id
  /// raises std::out_of_range.
  void signal_transaction(std::uint32_t id, bool flag);
  /// The transaction of a non-empty server id, or null.
  Transaction* find_transaction(const std::string& server_id);
  PeerTransaction peer_transaction_record(std::uint32_t id, const server::PeerTransaction& record,
                                          std::int32_t status) override;
  PeerTransaction known_peer_transaction_record(std::uint32_t id,
                                                const server::PeerTransaction& record,
                                                std::int32_t status) override;
  LinkTransaction link_transaction_record(std::uint32_t id, const server::LinkTransaction& record,
                                          std::int32_t status) override;
  void clear_transactions();
  /// The next local transaction id of this process.
  static std::uint32_t next_transaction_id();

  // Transactions from the server (transaction_updates.cc) and from disk.
  void merge_peer_transactions(const std::unordered_map<std::string, server::PeerTransaction>& list,
                               bool quiet);
  void merge_link_transactions(const std::vector<server::LinkTransaction>& list, bool quiet);
  /// A channel event about a transaction: updates it or creates it; a
  /// failed creation is reported to the server. Suspends.
  void on_transaction_update(const std::shared_ptr<server::Transaction>& record);
  void apply_transaction_flag(const std::string& server_id, bool flag);
  void on_transaction_endpoints(const std::string& server_id, bool available,
                                const machine::Endpoints& local,
                                const machine::Endpoints& external);
  /// Rebuilds the list from the signed-in user's snapshots: one that does
  /// not decode (or repeats a loaded one) goes to the quarantine folder, one
  /// that fails for another reason stays for the next login.
  void restore_transactions();

  // Settings the facade changes (state_operations.cc, proxy_settings.cc).
  /// Refuses a missing path or one that is not a directory (Error code 0).
  void set_download_directory(const std::string& path, bool flag);
  /// Store a proxy setting by its kind (1, 2, 3): type and host changes
  /// with a host post event 23; the kind that matches the service's scheme
  /// also becomes the server client's proxy.
  void set_proxy_a(const http::Proxy& proxy);
  void set_proxy_b(const http::Proxy& proxy);
  void set_proxy_c(const http::Proxy& proxy);
  /// Stores `proxy` under its own kind; another kind is logged and ignored.
  void set_proxy(const http::Proxy& proxy);
  /// Resets the setting of `type` to no proxy; another kind is ignored.
  void clear_proxy(std::int32_t type);
  /// The devices of the account, in the collection's order.
  std::vector<const server::Device*> device_list() const;
  /// The interface's records of the account's devices, in the collection's
  /// order; this device is always among them (last when the collection
  /// lacks it).
  std::vector<Device> device_records() const;
  /// Uploads the account's picture (empty: removes it) and keeps it as the
  /// signed-in user's cached picture. Suspends; Error -101 without a session.
  void set_picture(const vimo::Buffer& picture);
  /// The user of local id `id` joins the session's marked users (nothing
  /// when it is there already): kept at once, then told to the service and
  /// posted as event 15. Suspends; UserNotFound for an unknown id, Error
  /// -101 without a session (the user stays marked locally).
  void mark_user(std::uint32_t id);
  /// The user leaves the session's marked users (its first occurrence);
  /// nothing when it is not there. Told to the service, posted as event 20.
  void unmark_user(std::uint32_t id);
  /// Logs whether the interface is shown.
  void note_interface(bool flag);
  /// Drops the notification channel's connection, which then reconnects.
  void drop_channel_connection();
  /// The session cookie the server client holds (no sign-in check).
  std::string session_cookie() const;
  /// Server requests that need a session; each raises Error -101 without
  /// one (suspend).
  std::vector<server::Device> fetch_devices();
  std::string request_identifier();
  User fetch_user_record(const std::string& identifier);
  std::string request_link_text();
  server::TextAnswer fetch_text();
  server::SubjectAnswer submit_text(const std::string& text);

  // Sign-in and logout (login.cc, login_sequence.cc).
  using Descriptor = boost::optional<std::string>;
  using ChannelHolder = std::unique_ptr<server::NotificationClient>;
  using LoginRequest = std::function<server::Session()>;
  using PasswordProvider = std::function<std::string()>;
  using LoginReport = std::function<void(bool, const std::string&)>;
  /// Runs `body` as the login coroutine and waits until the session is up,
  /// the attempt ended or `timeout` passed (suspends). Returns when signed
  /// in; raises the service's refusal, SignInError for any other end, and
  /// SignInError (code unreachable or sign_in_failed) at the time limit.
  /// The login coroutine goes on after a time limit until a logout.
  void await_login(const std::function<void()>& body, sched::OptionalDuration timeout);
  /// Signs in with an e-mail address and a password; waits at most the
  /// default limit (TOLVANE_SIGN_IN_SECONDS, else 90 s). Suspends; raises as
  /// await_login.
  void sign_in(const std::string& email, const std::string& password, const Descriptor& t1,
               const Descriptor& t2, const Descriptor& t3, const Descriptor& t4,
               const Descriptor& t5);
  /// The same with the caller's limit (absent: none).
  void sign_in(const std::string& email, const std::string& password,
               sched::OptionalDuration timeout, const Descriptor& t1, const Descriptor& t2,
               const Descriptor& t3, const Descriptor& t4, const Descriptor& t5);
  /// The same with a channel client the login may take over.
  void sign_in(const std::string& email, const std::string& password, ChannelHolder& channel_client,
               sched::OptionalDuration timeout, const Descriptor& t1, const Descriptor& t2,
               const Descriptor& t3, const Descriptor& t4, const Descriptor& t5);
  /// Signs in with a credential text (a one-time sign-in code); waits at
  /// most the default limit, then posts event 17 (true). Suspends.
  void sign_in_with_text(const std::string& text, const Descriptor& t1, const Descriptor& t2,
                         const Descriptor& t3, const Descriptor& t4, const Descriptor& t5,
                         const Descriptor& t6);
  void sign_in_with_text(const std::string& text, ChannelHolder& channel_client,
                         const Descriptor& t1, const Descriptor& t2, const Descriptor& t3,
                         const Descriptor& t4, const Descriptor& t5, const Descriptor& t6,
                         sched::OptionalDuration timeout);
  /// Logs out, creates the account (event 19 tells how it went) and signs
  /// in to it. Suspends; a refusal raises the server client's error.
  void create_account(const std::string& name, const std::string& email,
                      const std::string& password, const Descriptor& t1, const Descriptor& t2,
                      const Descriptor& t3, const Descriptor& t4, const Descriptor& t5);
  /// Ends the signed-in state: stops the login and the background work,
  /// tells the service (at most 10 s; event 18 says how it went) and resets
  /// the session. Never raises for the service's part. Suspends.
  void logout();
  /// Logs out when the channel is connected; otherwise stops everything
  /// and forgets the session without asking the service.
  void disconnect();
  /// The deferred server step of `logout`: sets `done` and posts event 18.
  void logout_request(bool& done);
  /// The e-mail sign-in attempt: true when the session is up, false when
  /// refused or failed (reported).
  bool login(const std::string& email, const std::string& password, ChannelHolder& channel_holder,
             const Descriptor& t1, const Descriptor& t2, const Descriptor& t3, const Descriptor& t4,
             const Descriptor& t5);
  /// The credential sign-in attempt.
  void login_with_text(ChannelHolder& channel_holder, const std::string& text, const Descriptor& t1,
                       const Descriptor& t2, const Descriptor& t3, const Descriptor& t4,
                       const Descriptor& t5, const Descriptor& t6);
  /// One login with its lock, its failure report and its retry loop.
  bool run_login(const LoginRequest& request, ChannelHolder& channel_holder,
                 const PasswordProvider& password_provider, const LoginReport& report);

  // The session's watch (session_watch.cc).
  /// Logs out (unless the session ended already) and tells the interface
  /// why, with a disconnected status.
  void logout_and_report(bool retrying, const std::string& text);
  /// The service refused the session: logout with the refusal's reason.
  void session_rejected();
  /// The channel client asks where to connect: asks the service, with the
  /// overrides; a refused session becomes a logout. Suspends.
  void refresh_channel_endpoint();
  void on_device_removed(vimo::UUID id);
  void check_current_device();
  /// Runs a forced logout in a fresh coroutine of the State: callers inside
  /// the channel client's own coroutines must not end them.
  void logout_later(bool retrying, const std::string& text);

  // The channel (channel_status.cc, channel_dispatch.cc).
  /// The channel's report; `first` for the login's own report. Suspends.
  void on_connection_status(bool connected, bool retrying, const std::string& message, bool first);
  void report_connected();
  /// Connects the channel again by hand and synchronises. Suspends.
  void reconnect();
  /// Applies a synchronisation's account, devices and contacts.
  void apply_account(const server::AccountSnapshot& result);
  void apply_devices(const std::vector<server::Device>& list);
  void apply_contacts(const std::vector<server::TextPair>& list);
  /// Replaces the session record with the service's (suspends).
  const server::Self& refresh_session();
  /// Body of the poller: dispatches the channel's messages for ever.
  void poll_channel();
  /// Handles one pushed message; a model update is taken over.
  void dispatch(std::unique_ptr<server::Notification>& message);
  /// Applies a saved-state document pushed by the service: only its known
  /// fields, at most limits::pushed_state_max bytes.
  void apply_pushed_state(const vimo::json::Object& object);
  void on_user_update(const std::string& key, bool flag, const std::string& text);
  void on_user_marked(const std::string& key);

  // Pending codes (pending_codes.cc).
  /// Keeps the code (saved at once) and, while connected, starts redeeming
  /// it in the background; the outcome is announced by `code_redeemed` and
  /// event 26.
  void add_pending_code(const std::string& code, bool flag);
  void handle_code_link(const std::string& text);
  /// Redeems the waiting codes, newest first (suspends): an answered code
  /// leaves the list, one that did not reach the service stays.
  void redeem_pending_codes();
  /// Starts the redemption coroutine unless it runs or nothing waits.
  void start_redeeming();
  /// Reads the pending-codes file back (a damaged one is moved aside).
  void load_pending_codes();

  // The picture worker (avatar_worker.cc).
  [[noreturn]] void fetch_pictures();

  LogFile log_file;
  http::Proxy proxy_a;
  http::Proxy proxy_b;
  http::Proxy proxy_c;
  SessionClient client;
  std::string login_error_text;
  std::vector<std::uint8_t> channel_bytes;
  /// The notification channel client; made by the first login.
  std::unique_ptr<server::NotificationClient> channel;
  std::string channel_host;
  std::int32_t channel_port = 0;
  /// The latest synchronisation; shared, so that work that goes through
  /// its lists while it gives the thread back keeps them when a newer one
  /// replaces it meanwhile.
  std::shared_ptr<server::AccountSnapshot> sync_result;
  std::unique_ptr<NotificationQueue> queue;
  std::unique_ptr<sched::Thread> tick_thread;
  Configuration config;
  std::unique_ptr<server::Self> session;
  std::unique_ptr<sched::Thread> login_thread;
  sched::Mutex login_mutex;
  /// Serializes the registration of links' contents with the service.
  sched::Mutex link_lock;
  /// The peer servers of the transfers; shared with them, since a
  /// transfer's server may outlive the State's members.
  std::shared_ptr<net::PeerDirectory> peer_servers;
  sched::Barrier connected_barrier;
  sched::Barrier login_idle_barrier;
  std::string download_directory;
  std::int64_t retry_delay;
  std::map<std::uint32_t, std::vector<Handler>> callbacks;
  /// At most limits::deliveries_max wait; past it a record takes the
  /// place of a waiting one of its identity, or is dropped and counted.
  std::deque<std::unique_ptr<Notification>> deliveries;
  std::uint64_t dropped_deliveries = 0;
  /// Guards `callbacks`, `deliveries` and `wake`, the members both threads
  /// touch.
  std::mutex deliveries_mutex;
  std::function<void()> wake;
  std::unique_ptr<sched::Thread> poller_thread;
  boost::uuids::uuid device_id;
  std::unique_ptr<server::Device> current_device_record;
  std::unique_ptr<crypto::KeyRecord> device_passport_record;
  std::unique_ptr<crypto::UserKeys> user_identity_record;
  std::unordered_map<std::uint32_t, server::User> users;
  std::map<std::string, std::uint32_t> user_ids_by_key;
  std::unordered_set<std::uint32_t> contact_ids;
  sched::Mutex contacts_lock;
  std::unordered_map<std::uint32_t, vimo::Buffer> avatars;
  std::unordered_set<std::string> avatar_queue;
  std::unique_ptr<sched::Thread> worker_thread;
  sched::Barrier worker_barrier;
  /// A user the service told about, with the service's text.
  boost::signals2::signal<void(std::uint32_t, const std::string&)> users_signal;
  /// The user set stored a user's record (new or changed), by local id.
  boost::signals2::signal<void(std::uint32_t)> user_stored;
  std::unordered_map<std::uint32_t, std::unique_ptr<Transaction>> transactions;
  sched::Counter pending_creations;
  boost::signals2::signal<void(const std::string&, bool, const std::string&)> code_redeemed;
  std::vector<PendingCode> pending_codes;
  std::string login_text;
  Settings settings;
  std::unordered_map<std::string, std::string> features;
  std::string email;
  std::string password;
  sched::Thread* login_waiter = nullptr;
  /// Connections a session makes to signals that outlive it; the session
  /// reset drops them, so that N sign-ins never run N handlers.
  std::vector<boost::signals2::scoped_connection> session_connections;
  Account account;
  ObservedMap<vimo::UUID, server::Device, DeviceKey> devices;
  ObservableSet<ContactEntry, std::string> contacts;
  boost::signals2::signal<void(const std::string&)> notice_signal;
  sched::Signal channel_connected;
  crypto::Identity identity;
  /// The coroutine of a forced logout (logout_later).
  std::unique_ptr<sched::Thread> forced_logout_thread;
  /// The coroutine redeeming pending codes after a connection.
  std::unique_ptr<sched::Thread> redeem_thread;
  /// Whether the last failed sign-in try did not reach the service.
  bool login_unreachable = false;
  /// While a redemption loop runs.
  bool redeeming_codes = false;
  /// Set when a login completed; cleared by the session reset.
  bool session_up = false;
  /// How many sessions the State has reset: work that gives the thread
  /// back tells by it whether its session ended meanwhile.
  std::uint64_t sessions_reset = 0;

 private:
  template <class R>
  void deliver_record(const R& record);
  void login_worker(const LoginRequest& request, ChannelHolder& channel_holder,
                    const PasswordProvider& password_provider);
  /// Takes over the passport of `device` and saves it.
  void take_passport(const server::Device& device);
  void write_session_file();
  /// Synchronises users and transactions after a connection; false when
  /// the session ended meanwhile.
  bool resynchronise(bool first);
  /// Reads the account snapshot after a reconnection and applies its
  /// account, devices and contacts, trying again after a growing pause
  /// (limits::catch_up_*) until it succeeds (true); false when the session
  /// or the channel ended first. Suspends.
  bool catch_up();
  void apply_model_update(const boost::any& payload);
  void load_saved_state();
  /// Posts an event for every file set aside, those before the State (and
  /// its log) existed first, which are logged again here.
  void watch_set_aside_files();
  void apply_environment_overrides();
  /// Moves a transaction folder that cannot be restored to `folder`.
  void set_aside(const boost::filesystem::path& entry, const boost::filesystem::path& folder,
                 const std::string& why);
};

}  // namespace engine
