// The hub's life: the engine made and destroyed, the callbacks, the poll
// and the lookups.
#include "vorn-gui-qt/hub/state/state.hh"

#include <exception>
#include <utility>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include "engine/facade/session_entries.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/errors.hh"
#include "vorn-gui-qt/hub/state/hub_events.hh"
#include "vorn-gui-qt/hub/state/hub_settings.hh"
#include "vorn-gui-qt/hub/state/notices.hh"
#include "vorn-gui-qt/hub/tasks/avatar_fetches.hh"
#include "vorn-gui-qt/hub/tasks/engine_retirement.hh"
#include "vorn-gui-qt/platform/global_shortcut.hh"

VIMO_LOG_COMPONENT("vorn.State");

namespace vorn {

namespace api = engine::api;

namespace {

// The poll period.
constexpr int poll_interval_ms = 1000;
// Threads that read users' pictures at once.
constexpr int avatar_threads = 2;
// How long the hub, as it goes, waits for its work on other threads once
// the engine ended their calls; what is still running then ends the engine
// on a thread of its own.
constexpr int teardown_wait_ms = 250;
// How long a new hub waits for the engine an earlier hub left ending.
constexpr int retirement_wait_ms = 2000;

}  // namespace

State::State() : QObject(nullptr) {
  poll_timer_ = new QTimer(this);
  first_shortcut_ = new GlobalShortcut(this);
  second_shortcut_ = new GlobalShortcut(this);
  std::string directory = QFile::encodeName(hub_settings::download_directory()).toStdString();
  // One engine at a time: the one an earlier hub left still ends.
  if (!EngineRetirement::wait(QDeadlineTimer(retirement_wait_ms)))
    VIMO_WARNING("%s: the earlier engine has not ended yet", *this);
  engine_ = api::create_engine(true, directory, std::string(), std::string(), true, 0);
  if (!engine_) throw EngineUnavailable(api::creation_refusal());
  avatar_fetches_ = std::make_unique<AvatarFetches>(engine_, avatar_threads);
  connect(avatar_fetches_.get(), &AvatarFetches::fetched, this, &State::on_avatar_fetched);
  connect(&log_in_watcher_, &QFutureWatcher<int>::finished, this, &State::on_log_in_finished);
  connect(&sign_up_watcher_, &QFutureWatcher<int>::finished, this, &State::on_sign_up_finished);
  connect(&option_watcher_, &QFutureWatcher<int>::finished, this, &State::on_option_finished);
  connect(&link_suffix_watcher_, &QFutureWatcher<LinkSuffixAnswer>::finished, this,
          &State::on_link_suffix_fetched);
  VIMO_LOG(2, "%s is up", *this);
  register_callbacks();
  connect(&search_watcher_, &QFutureWatcher<std::vector<std::uint32_t>>::finished, this,
          &State::on_search_finished);
  VIMO_LOG(3, "polling every %s ms", poll_interval_ms);
  connect(poll_timer_, &QTimer::timeout, this, &State::poll);
  poll_timer_->start(poll_interval_ms);
}

void State::register_callbacks() {
  api::set_user_callback(engine_, [this](const engine::User& record) { on_user(record); });
  api::set_user_removed_callback(engine_, [this](std::uint32_t id) { on_user_removed(id); });
  api::set_user_status_callback(
      engine_, [this](std::uint32_t id, bool online) { on_user_online(id, online); });
  api::set_user_id_callback(engine_, [this](std::uint32_t id) { fetch_avatar(id); });
  api::set_connection_status_callback(engine_,
                                      [this](bool up, bool retrying, const std::string& reason) {
                                        on_connection(up, retrying, reason);
                                      });
  api::set_transaction_callback(
      engine_, [this](const engine::PeerTransaction& record) { on_transaction(record); });
  api::set_link_callback(engine_,
                         [this](const engine::LinkTransaction& record) { on_link(record); });
  api::set_event_callback(engine_, [this](const engine::Event& event) { on_event(event); });
  api::connect_callbacks(engine_, post_account_values(this));
  // Reports reach the panels as soon as they wait, not only at the next tick.
  api::set_wake_callback(engine_, post_wake(this, &wake_posted_));
  // What the engine set aside while it was made, before its events reached
  // anyone: told once the event loop runs (the first window comes first).
  QTimer::singleShot(0, this, [this] {
    guarded("set-aside files", [this] {
      std::vector<api::SetAsideFile> files;
      const std::int32_t code = api::set_aside_files(engine_, files);
      if (!api::succeeded(code))
        VIMO_WARNING("%s: no record of set-aside files (status %s)", *this, code);
      tell_set_aside(files);
    });
  });
}

void State::tell_set_aside(const std::vector<api::SetAsideFile>& files) {
  const bool flush_planned = !untold_set_aside_.empty();
  for (const api::SetAsideFile& file : files) {
    if (!told_set_aside_.insert(file.moved_to).second) continue;
    VIMO_WARNING("%s: %s was set aside to %s: %s", *this, file.path, file.moved_to, file.reason);
    untold_set_aside_.push_back(file);
  }
  if (!flush_planned && !untold_set_aside_.empty())
    QTimer::singleShot(0, this,
                       [this] { guarded("set-aside notice", [this] { flush_set_aside(); }); });
}

void State::flush_set_aside() {
  auto text = [](const std::string& path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
  };
  std::vector<notices::SetAside> untold;
  for (const api::SetAsideFile& file : untold_set_aside_)
    untold.push_back({text(file.path), text(file.moved_to)});
  untold_set_aside_.clear();
  notices::show_set_aside(untold);
}

State::~State() {
  VIMO_LOG(1, "%s goes", *this);
  teardown();
}

void State::teardown() noexcept {
  EngineRetirement::Leftovers left;
  bool left_running = false;
  try {
    if (poll_timer_) {
      poll_timer_->stop();
      delete poll_timer_;
      poll_timer_ = nullptr;
    }
    VIMO_LOG(3, "abandoning the search");
    cancel_search();
    // A sign-in under way would hold its pool thread until the service
    // answers: the engine stops it.
    if (tasks_.running() && (log_in_future_.isRunning() || sign_up_future_.isRunning()))
      api::cancel_login(engine_);
    // From here the engine answers the hub's workers at once, and ends the
    // calls they wait in: the waits below are short, whatever the service
    // does.
    if (engine_) api::close_interface(engine_);
    const QDeadlineTimer deadline(teardown_wait_ms);
    if (!tasks_.cancel_and_wait(deadline)) {
      left_running = true;
      left.tasks = tasks_.take();
    }
    if (avatar_fetches_ && !avatar_fetches_->stop(deadline)) {
      left_running = true;
      left.avatars = std::move(avatar_fetches_);
    }
    // Worker threads the settings pages gave the hub call the engine too.
    for (QThread* worker : findChildren<QThread*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (worker->wait(deadline)) continue;
      left_running = true;
      // Neither this object's end nor the worker's own deletion may wait
      // for it or free it under the retirement.
      QObject::disconnect(worker, &QThread::finished, worker, &QObject::deleteLater);
      worker->setParent(nullptr);
      left.workers.push_back(worker);
    }
    log_in_watcher_.disconnect(this);
    sign_up_watcher_.disconnect(this);
    option_watcher_.disconnect(this);
    search_watcher_.disconnect(this);
  } catch (...) {
    VIMO_ERROR("%s: stopping the background work failed: %s", *this, vimo::exception_string());
  }
  if (avatar_fetches_) avatar_fetches_->disconnect(this);
  // The models go before the engine: nothing calls them any more.
  links_.clear();
  transactions_.clear();
  users_.clear();
  if (engine_ && left_running) {
    left.engine = std::exchange(engine_, nullptr);
    EngineRetirement::start(std::move(left));
    return;
  }
  if (engine_) api::destroy_engine(engine_);
  engine_ = nullptr;
}

void State::guarded(const char* what, const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    VIMO_ERROR("%s: %s failed: %s", *this, what, e.what());
  } catch (...) {
    VIMO_ERROR("%s: %s failed by a throw of no known type", *this, what);
  }
}

void State::print(std::ostream& out) const {
  out << "State(" << static_cast<const void*>(this) << ")";
}

void State::poll() {
  // Reports queued from here on wake the hub again.
  wake_posted_.store(false);
  // A wake that arrives once the teardown began finds nothing to run.
  if (poll_timer_ == nullptr) return;
  guarded("poll", [this] {
    VIMO_LOG(4, "poll");
    Batch batch(*this);
    std::int32_t code = api::poll(engine_);
    if (!api::succeeded(code)) VIMO_WARNING("%s: a queued report failed (status %s)", *this, code);
  });
}

// --- lookups ---------------------------------------------------------------

UserModel& State::user(std::uint32_t id) {
  auto& by = users_.get<by_id>();
  auto found = by.find(id);
  if (found == by.end()) found = by.emplace(this, id).first;
  return const_cast<UserModel&>(*found);
}

UserModel& State::me() {
  std::uint32_t id = my_id();
  VIMO_ASSERT_MSG(id != api::null_id(), "nobody is signed in");
  return user(id);
}

TransactionModel& State::transaction(std::uint32_t id) {
  VIMO_ASSERT(id != api::null_id());
  auto& by = transactions_.get<by_id>();
  auto found = by.find(id);
  if (found != by.end()) return const_cast<TransactionModel&>(*found);
  auto& model = const_cast<TransactionModel&>(*by.emplace(this, id).first);
  Q_EMIT transaction_added(id);
  return model;
}

LinkModel& State::link(std::uint32_t id) {
  VIMO_ASSERT(id != api::null_id());
  auto& by = links_.get<by_id>();
  auto found = by.find(id);
  if (found != by.end()) return const_cast<LinkModel&>(*found);
  auto& model = const_cast<LinkModel&>(*by.emplace(this, id).first);
  Q_EMIT link_added(id);
  return model;
}

TransactionModel* State::find_transaction(std::uint32_t id) {
  auto& by = transactions_.get<by_id>();
  auto found = by.find(id);
  return found == by.end() ? nullptr : const_cast<TransactionModel*>(&*found);
}

LinkModel* State::find_link(std::uint32_t id) {
  auto& by = links_.get<by_id>();
  auto found = by.find(id);
  return found == by.end() ? nullptr : const_cast<LinkModel*>(&*found);
}

std::vector<std::uint32_t> State::users_matching(
    const std::function<bool(const UserModel&)>& filter) {
  VIMO_LOG(3, "%s: matching users", *this);
  std::vector<std::uint32_t> ids;
  auto& by = users_.get<by_time>();
  for (auto at = by.rbegin(); at != by.rend(); ++at) {
    if (at->is_placeholder() || (!at->listed() && !at->deleted())) continue;
    if (!filter(*at)) continue;
    VIMO_LOG(3, "%s: %s matches", *this, *at);
    ids.push_back(at->id());
  }
  return ids;
}

void State::raise_last_seen(std::uint32_t id, const QDateTime& time) {
  auto& by = users_.get<by_id>();
  auto found = by.find(id);
  if (found == by.end()) found = by.emplace(this, id).first;
  by.modify(found, [&time](UserModel& model) { model.set_last_seen(time); });
}

// --- batches and counts ----------------------------------------------------

State::Batch::Batch(State& hub) : hub_(hub) { ++hub_.batch_depth_; }

State::Batch::~Batch() {
  if (--hub_.batch_depth_ > 0) return;
  hub_.guarded("counts", [this] {
    if (hub_.transaction_counts_dirty_) hub_.update_transaction_counts();
    if (hub_.link_count_dirty_) hub_.update_unfinished_link_count();
  });
}

void State::counts_changed() {
  if (batch_depth_ > 0)
    transaction_counts_dirty_ = true;
  else
    update_transaction_counts();
}

void State::link_counts_changed() {
  if (batch_depth_ > 0)
    link_count_dirty_ = true;
  else
    update_unfinished_link_count();
}

}  // namespace vorn
