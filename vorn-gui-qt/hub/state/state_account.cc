// Sign-in and sign-up on the thread pool, and their reports; the account's
// link suffix, asked for on the pool too.
#include <QHostInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "engine/facade/profile.hh"
#include "engine/facade/session_entries.hh"
#include "vimo/core/log.hh"
#include "vimo/os/platform.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/hub/state/web_sign_in_address.hh"

VIMO_LOG_COMPONENT("vorn.State.account");

namespace vorn {

namespace api = engine::api;

namespace {

// What every sign-in tells the service of this device: the platform and
// this computer's name.
struct DeviceTexts {
  api::OptionalText platform = vimo::os::platform_name();
  api::OptionalText host = QHostInfo::localHostName().toStdString();
};

// Runs `work` on the pool as the newest operation of a pair: the watcher
// reports only the newest start, and a previous start that has not begun
// never runs. The engine takes one sign-in at a time (a second one ends
// the first), so each account operation waits for the one before it, of
// either pair, to end.
template <class F>
void start(QFuture<int>& future, QFutureWatcher<int>& watcher, QFuture<void>& chain,
           BackgroundTasks& tasks, F work) {
  future.cancel();
  QFuture<void> before = chain;
  future = QtConcurrent::run(QThreadPool::globalInstance(), [before, work]() mutable {
    before.waitForFinished();
    return work();
  });
  chain = QFuture<void>(future);
  tasks.add(future);
  watcher.setFuture(future);
}

// The status a finished operation reports; none for a canceled one.
bool result_of(const QFuture<int>& future, int& status) {
  if (future.isCanceled() || future.resultCount() == 0) return false;
  status = future.result();
  return true;
}

}  // namespace

void State::log_in(const std::string& email, const std::string& password) {
  VIMO_LOG(2, "%s: signing in", *this);
  engine::Engine* engine = engine_;
  start(log_in_future_, log_in_watcher_, account_chain_, tasks_, [engine, email, password] {
    DeviceTexts device;
    return api::login(engine, email, password, boost::none, boost::none, device.platform,
                      device.host, boost::none);
  });
}

void State::log_in_with_facebook(const std::string& token, const std::string& email) {
  VIMO_LOG(2, "%s: signing in on the web", *this);
  engine::Engine* engine = engine_;
  start(log_in_future_, log_in_watcher_, account_chain_, tasks_, [engine, token, email] {
    api::OptionalText address = detail::web_sign_in_address(email);
    DeviceTexts device;
    return api::start_second_login(engine, token, address, boost::none, boost::none,
                                   device.platform, device.host, boost::none);
  });
}

void State::sign_up(const std::string& name, const std::string& email,
                    const std::string& password) {
  VIMO_LOG(2, "%s: signing up", *this);
  engine::Engine* engine = engine_;
  start(sign_up_future_, sign_up_watcher_, account_chain_, tasks_, [engine, name, email, password] {
    DeviceTexts device;
    return api::register_user(engine, name, email, password, boost::none, boost::none,
                              device.platform, device.host, boost::none);
  });
}

QString State::facebook_login_url() { return QString::fromStdString(api::web_sign_in_argument()); }

void State::on_log_in_finished() {
  guarded("sign-in answer", [this] {
    int status = 0;
    if (result_of(log_in_future_, status)) Q_EMIT log_in_finished(status);
  });
}

void State::on_sign_up_finished() {
  guarded("sign-up answer", [this] {
    int status = 0;
    if (result_of(sign_up_future_, status)) Q_EMIT sign_up_finished(status);
  });
}

void State::fetch_link_suffix() {
  if (link_suffix_watcher_.isRunning()) return;
  VIMO_LOG(3, "%s: asking for the link suffix", *this);
  engine::Engine* engine = engine_;
  link_suffix_future_ = QtConcurrent::run(QThreadPool::globalInstance(), [engine] {
    LinkSuffixAnswer answer;
    answer.status = api::link_suffix(engine, answer.text);
    return answer;
  });
  tasks_.add(link_suffix_future_);
  link_suffix_watcher_.setFuture(link_suffix_future_);
}

void State::on_link_suffix_fetched() {
  guarded("link suffix", [this] {
    if (link_suffix_future_.isCanceled() || link_suffix_future_.resultCount() == 0) return;
    const LinkSuffixAnswer answer = link_suffix_future_.result();
    if (!api::succeeded(answer.status)) {
      // The addresses go without it until a connection comes back.
      VIMO_WARNING("%s: the link suffix did not come (status %s)", *this, answer.status);
      return;
    }
    // The text itself stays out of the log: the service issued it to this user.
    link_suffix_ =
        QString::fromUtf8(answer.text.data(), static_cast<qsizetype>(answer.text.size()));
    VIMO_LOG(2, "%s: the link suffix came (%s characters)", *this, link_suffix_.size());
  });
}

void State::on_option_finished() {
  guarded("request answer", [this] {
    int status = 0;
    if (result_of(option_future_, status)) Q_EMIT option_finished(status);
  });
}

}  // namespace vorn
