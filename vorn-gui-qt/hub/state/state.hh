#pragma once
// The interface's model hub over the engine.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <boost/optional.hpp>

#include "engine/facade/api.hh"
#include "vimo/core/printable.hh"
#include "vorn-gui-qt/hub/models/account_values.hh"
#include "vorn-gui-qt/hub/models/device.hh"
#include "vorn-gui-qt/hub/models/model_containers.hh"
#include "vorn-gui-qt/hub/models/model_hub.hh"
#include "vorn-gui-qt/hub/tasks/background_tasks.hh"

namespace vorn {

class AvatarFetches;
class GlobalShortcut;

/// State is the interface's model hub: the one object through which the
/// desktop interface owns and talks to the engine. It creates the engine
/// when it is made and destroys it when it goes, polls the engine's queued
/// reports every second and as soon as the engine says some wait, keeps
/// one model per user, transaction and link it has seen, runs the slow
/// engine calls (sign-in, sign-up, the command-line request, the recipient
/// lookup) on Qt's global thread pool and avatar
/// reads on threads of their own, answers the panels' queries and announces
/// every change as a Qt signal.
///
///     vorn::State hub;                       // the engine runs
///     QObject::connect(&hub, &State::log_in_finished, window, &Login::done);
///     hub.log_in(email, password);           // answers through the signal
///     hub.load();                            // after a successful sign-in
///
/// One hub at a time (the engine is one per process). Widgets keep plain
/// pointers to the hub and its models; the hub outlives them. It is
/// destroyed before the Qt application object: its teardown cancels and
/// waits for its pool tasks and avatar threads, then destroys the engine.
/// Models' ids never change; the hub never erases a model while it lives.
///
/// Interface thread only, apart from what the members say. No exception
/// leaves `poll`, a slot or an event handler: each is logged and dropped.
class State : public QObject, public vimo::Printable, public ModelHub {
  Q_OBJECT

 public:
  /// Makes the engine from the stored download directory and starts
  /// polling. Raises EngineUnavailable, with the engine's reason, when the
  /// engine cannot be made.
  State();
  ~State() override;
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  /// The engine, the first argument of every facade entry. Fixed for the
  /// hub's life; any thread may read it.
  engine::Engine* engine() const override { return engine_; }
  void print(std::ostream& out) const override;

  // --- lookups (state.cc) ---------------------------------------------------

  /// The model of user `id`, made (from the engine's record) when unknown;
  /// the null id gives the placeholder user.
  UserModel& user(std::uint32_t id) override;
  /// The signed-in user's model. Raises vimo::AssertError before sign-in.
  UserModel& me();
  /// The model of transaction `id` (not the null id), made when unknown
  /// (then `transaction_added` is emitted).
  TransactionModel& transaction(std::uint32_t id);
  /// The model of link `id` (not the null id), made when unknown (then
  /// `link_added` is emitted).
  LinkModel& link(std::uint32_t id);
  /// The known model of transaction or link `id`, or null.
  TransactionModel* find_transaction(std::uint32_t id);
  LinkModel* find_link(std::uint32_t id);
  /// The ids of the listed or deleted users that `filter` accepts, the
  /// latest seen first.
  std::vector<std::uint32_t> users_matching(const std::function<bool(const UserModel&)>& filter);
  /// Every transaction model, by id.
  const TransactionContainer& transactions() const { return transactions_; }
  const LinkContainer& links() const { return links_; }
  const UserContainer& users() const { return users_; }

  /// Batch runs changes (engine reports, actions) whose counters are
  /// recounted and announced once, when the batch ends. Batches nest.
  class Batch {
   public:
    explicit Batch(State& hub);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    State& hub_;
  };

  // --- the engine's reports (state_handlers.cc) ----------------------------

  /// The handlers of the engine's queued reports; `poll` runs them.
  void on_user(const engine::User& record);
  void on_user_removed(std::uint32_t id);
  void on_user_online(std::uint32_t id, bool online);
  void on_connection(bool up, bool retrying, const std::string& reason);
  void on_transaction(const engine::PeerTransaction& record);
  void on_link(const engine::LinkTransaction& record);
  /// The notification queue's events the interface tells of: the outcome
  /// of a problem report (`problem_report_finished`) and a file the engine
  /// set aside.
  void on_event(const engine::Event& event);
  /// Takes the account values (handed over by the account event).
  void apply_account(const AccountValues& values);
  /// Shows the engine's notification about user `id`.
  void show_user_notification(std::uint32_t id, const std::string& text);
  bool loaded() const { return loaded_; }

  // --- search, devices and avatars (state_search.cc) ------------------------

  /// The known users matching `text` at once; for a text that is one whole
  /// address, the service is asked too and `search_results_changed` tells
  /// of its answer. A new search abandons the previous lookup.
  std::vector<std::uint32_t> search(const QString& text);
  std::vector<std::uint32_t> local_search(const QString& text);
  /// Abandons the pending lookup: its answer is never taken.
  void cancel_search();
  /// The users the last lookup found (never the null id).
  std::vector<std::uint32_t> search_result_ids();
  /// The id of the user the service knows under `key` (an address or a
  /// handle), or the null id. Asks the service: blocks.
  std::uint32_t user_id(const std::string& key);
  /// The signed-in user's devices, the latest synchronised first.
  std::vector<Device> devices();
  /// This device's entry of `devices`; none when the list lacks it.
  boost::optional<Device> this_device();
  /// The entry of `devices` with identifier `id`; none when absent.
  boost::optional<Device> device(const QString& id);
  /// The picture bytes of user `id`: empty until they arrived (the first
  /// call starts reading them). The reference stays valid for the hub's
  /// life.
  const QByteArray& avatar_bytes(std::uint32_t id) override;
  /// Reads user `id`'s picture anew (the engine says it changed).
  void fetch_avatar(std::uint32_t id);
  /// Stores `picture` as the signed-in user's picture at the service;
  /// whether it was taken. Blocks.
  bool set_my_avatar(const QPixmap& picture);
  /// Takes `bytes` as the signed-in user's picture, which the service has
  /// taken already (an upload on a worker).
  void adopt_my_avatar(const QByteArray& bytes);
  /// The picture as the file the service stores; empty when it does not
  /// encode.
  static QByteArray avatar_file_bytes(const QPixmap& picture);
  /// The same of an image; any thread.
  static QByteArray avatar_file_bytes(const QImage& picture);
  /// The picture of users without one.
  const QPixmap& default_avatar() override;

  // --- user actions (state_actions.cc) --------------------------------------

  /// Hands a command-line request to the engine in the background; its
  /// status comes through `option_finished`. A new request supersedes the
  /// report of the previous one.
  void apply_command_line_code(const std::string& text, bool flag);
  /// The address of the service's web page `page` (the start page when
  /// empty), as the signed-in user opens it (`owner_address`): before
  /// sign-in, and until the service's link suffix came, without either.
  QUrl web_page_url(const QString& page);
  void open_web_page(const QString& page);
  /// `address` with the account's link suffix and address in its query
  /// (with_owner_query); as it is while nobody is signed in or the suffix
  /// has not come.
  QUrl owner_address(const QUrl& address) override;
  /// The text the service issues to the signed-in user for the addresses
  /// of the account's own links and web pages; empty until it came. `load`
  /// asks for it in the background, and a connection that comes back asks
  /// again while it has not come.
  const QString& link_suffix() const { return link_suffix_; }

  // --- sign-in (state_account.cc) --------------------------------------------

  /// Each starts in the background and answers through `log_in_finished`
  /// (the two sign-ins) or `sign_up_finished` with the engine's status; a
  /// new start supersedes the report of the previous one of its pair.
  void log_in(const std::string& email, const std::string& password);
  void log_in_with_facebook(const std::string& token, const std::string& email);
  void sign_up(const std::string& name, const std::string& email, const std::string& password);
  /// The fixed text the web sign-in window puts into its address.
  static QString facebook_login_url();

  // --- queries, commands, counters (state_queries.cc) -----------------------

  /// The signed-in user's id; the null id before sign-in.
  std::uint32_t my_id() override;
  /// This device's identifier text.
  std::string device_id() override;
  QString download_directory() const override;
  /// Notes that transaction `id` went to `address` (an e-mail address the
  /// person typed), for its row while the service has not told who that is.
  void note_addressed_to(std::uint32_t id, const QString& address);
  QString addressed_to(std::uint32_t id) const override;
  /// Makes `path` the download directory when the engine takes it (an
  /// existing directory) and stores it in the settings; false, with
  /// nothing stored, when the engine refuses it.
  bool set_download_directory(const QString& path);
  /// A copy of the known transaction's or link's record with its status
  /// replaced. Raises vimo::AssertError for an id the hub does not hold.
  engine::PeerTransaction transaction_record_with_status(std::uint32_t id, std::int32_t status);
  engine::LinkTransaction link_record_with_status(std::uint32_t id, std::int32_t status);
  /// Transactions waiting for this user's acceptance on this device.
  int acceptable_count() const { return acceptable_count_; }
  /// Transactions under way.
  int running_count() const { return running_count_; }
  /// Links not done yet.
  int unfinished_link_count() const { return unfinished_link_count_; }
  /// Recount and announce a changed count (inside a batch: at its end).
  void update_transaction_counts();
  void update_unfinished_link_count();
  void set_acceptable_count(int count);
  void set_running_count(int count);
  void set_unfinished_link_count(int count);
  /// Whether `user` matches the search text `text` (empty: everyone).
  static bool matches_search_text(const QString& text, const UserModel& user);

  /// The account values the engine reported, each with its change signal.
  const AccountValues& account() const override { return account_; }
  AccountValues& account() { return account_; }

  // --- global shortcuts (state_shortcuts.cc) --------------------------------

  /// Registers `text` (an empty text: the stored combination, else the
  /// default) as the first or second global shortcut; whether the desktop
  /// took it. Nothing is stored here.
  bool set_first_shortcut(const QString& text);
  bool set_second_shortcut(const QString& text);
  GlobalShortcut* first_shortcut() const { return first_shortcut_; }
  GlobalShortcut* second_shortcut() const { return second_shortcut_; }

 Q_SIGNALS:
  void log_in_finished(int status);
  void sign_up_finished(int status);
  void connection_established();
  void disconnected_with_notice(const QString& message);
  void disconnected(const QString& reason);
  void download_directory_missing(std::uint32_t id);
  void option_finished(int status);
  void search_results_changed();
  void transaction_added(std::uint32_t id);
  void transaction_status_changed(std::uint32_t id);
  void acceptable_count_changed(int count);
  void running_count_changed(int count);
  void link_added(std::uint32_t id);
  void unfinished_link_count_changed(int count);
  void account_level_changed();
  /// A problem report was sent, or not (`reason`: the engine's words for
  /// the person).
  void problem_report_finished(bool sent, const QString& reason);

 public Q_SLOTS:
  /// Runs the engine's queued reports.
  void poll();
  /// Takes the signed-in user's users, transactions and links from the
  /// engine; once per hub, after sign-in.
  void load();
  /// Reminds the user of the transfers waiting for acceptance.
  void notify_pending();
  /// Shows the expected status at once, then asks the engine; a refusal
  /// of the engine restores the engine's record. Unknown ids do nothing.
  void accept_transaction(std::uint32_t id);
  void reject_transaction(std::uint32_t id);
  void cancel_transaction(std::uint32_t id);
  void delete_link(std::uint32_t id);
  /// Pauses or resumes a known transaction; unknown ids do nothing.
  void toggle_pause(std::uint32_t id);
  /// Opens the download directory in the file manager; every transaction
  /// opens the same directory.
  void open_download_directory(std::uint32_t id = 0);
  /// Reports interface event `code` (0 to 34) with `properties`.
  void report_usage_event(int code, const engine::api::Properties& properties = {});

 protected:
  void customEvent(QEvent* event) override;

 private Q_SLOTS:
  void on_log_in_finished();
  void on_sign_up_finished();
  void on_option_finished();
  void on_search_finished();
  void on_link_suffix_fetched();

 private:
  // Runs `body`, logging and dropping whatever it throws.
  void guarded(const char* what, const std::function<void()>& body) noexcept;
  void register_callbacks();
  /// Tells the person, in one message once the events in hand are taken,
  /// of the files set aside that were not told yet.
  void tell_set_aside(const std::vector<engine::api::SetAsideFile>& files);
  void flush_set_aside();
  void connect_user_events();
  /// Asks the engine for the link suffix on the pool, unless it is asked.
  void fetch_link_suffix();
  void teardown() noexcept;
  void on_avatar_fetched(std::uint32_t user, const QByteArray& bytes);
  void start_avatar_fetch(std::uint32_t id);
  // The shared path of engine reports and guesses.
  void apply_transaction(const engine::PeerTransaction& record);
  void apply_link(const engine::LinkTransaction& record, LinkModel::Origin origin);
  // Shows `expected` at once, then asks the engine with `action`.
  void act_on_transaction(std::uint32_t id, std::int32_t expected,
                          std::int32_t (*action)(engine::Engine*, std::uint32_t));
  // Shows the real record again after the engine refused an action: the
  // engine's, else `before` (the record before the guess).
  void restore_transaction(engine::PeerTransaction before, std::int32_t code);
  void raise_last_seen(std::uint32_t user, const QDateTime& time);
  void counts_changed();
  void link_counts_changed();
  bool set_shortcut(GlobalShortcut* shortcut, const QString& text, const QString& key,
                    const QString& fallback);

  engine::Engine* engine_ = nullptr;
  bool loaded_ = false;
  // Where the set-aside files went that the person was told of.
  std::set<std::string> told_set_aside_;
  std::vector<engine::api::SetAsideFile> untold_set_aside_;
  // Open batches, and what they have to recount at the end.
  int batch_depth_ = 0;
  bool transaction_counts_dirty_ = false;
  bool link_count_dirty_ = false;

  QFuture<int> log_in_future_;
  QFutureWatcher<int> log_in_watcher_;
  QFuture<int> sign_up_future_;
  QFutureWatcher<int> sign_up_watcher_;
  QFuture<int> option_future_;
  QFutureWatcher<int> option_watcher_;
  /// The engine's answer for the link suffix: its status and the text.
  struct LinkSuffixAnswer {
    std::int32_t status = 0;
    std::string text;
  };
  QFuture<LinkSuffixAnswer> link_suffix_future_;
  QFutureWatcher<LinkSuffixAnswer> link_suffix_watcher_;
  QString link_suffix_;
  // The account operation started last: the next one waits for it.
  QFuture<void> account_chain_;

  std::uint32_t my_id_cache_ = 0;
  std::string device_id_cache_;

  UserContainer users_;
  QFuture<std::vector<std::uint32_t>> search_future_;
  QFutureWatcher<std::vector<std::uint32_t>> search_watcher_;
  QString search_text_;
  std::vector<std::uint32_t> search_results_;
  // Picture bytes by user id; element references stay valid.
  std::unordered_map<std::uint32_t, QByteArray> avatars_;
  /// Reads the pictures on a small pool; stopped before the engine goes.
  std::unique_ptr<AvatarFetches> avatar_fetches_;
  QPixmap default_avatar_;
  bool default_avatar_loaded_ = false;

  TransactionContainer transactions_;
  // The addresses of sends from here to people the engine did not know
  // then, by transaction id: a row names them so until their record does.
  std::unordered_map<std::uint32_t, QString> addressed_to_;
  int acceptable_count_ = 0;
  int running_count_ = 0;
  LinkContainer links_;
  int unfinished_link_count_ = 0;

  QTimer* poll_timer_ = nullptr;
  /// A wake from the engine is on its way to the hub (engine thread sets,
  /// the poll clears).
  std::atomic<bool> wake_posted_{false};
  AccountValues account_;
  GlobalShortcut* first_shortcut_ = nullptr;
  GlobalShortcut* second_shortcut_ = nullptr;
  // Every pool task started, superseded ones too: the teardown waits.
  BackgroundTasks tasks_;
};

}  // namespace vorn
