// What the hub makes of the engine's reports: the load after sign-in, the
// queued callbacks, the handed-over events and the reminder of waiting
// transfers.
#include <list>

#include <QCoreApplication>
#include <QTimer>

#include "engine/facade/reports.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/hub/state/hub_events.hh"
#include "vorn-gui-qt/hub/state/notices.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/hub/texts.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"

VIMO_LOG_COMPONENT("vorn.State.handlers");

namespace vorn {

namespace api = engine::api;

namespace {

// The reminder of waiting transfers comes again after a day.
constexpr int reminder_interval_ms = 24 * 60 * 60 * 1000;
constexpr int pending_summary_ms = 5000;
constexpr int level_notice_ms = 1500;
constexpr int user_notice_ms = 2000;

// A link the engine reports in one of these and the hub does not know yet
// is over already: no model is made for it.
bool is_gone(std::int32_t state) {
  return state == status::failed || state == status::canceled || state == status::deleted;
}

}  // namespace

void State::load() {
  guarded("load", [this] {
    if (loaded_) {
      VIMO_LOG(2, "%s: loaded already", *this);
      return;
    }
    loaded_ = true;
    VIMO_LOG(2, "%s: loading", *this);
    Batch batch(*this);

    std::vector<engine::User> users;
    std::int32_t code = api::users(engine_, users);
    if (!api::succeeded(code)) VIMO_ERROR("%s: the users did not come (status %s)", *this, code);
    for (const engine::User& record : users) on_user(record);

    VIMO_LOG(2, "%s: loading transactions", *this);
    std::list<engine::PeerTransaction> peers;
    code = api::peer_transactions(engine_, peers);
    if (!api::succeeded(code))
      VIMO_ERROR("%s: the transactions did not come (status %s)", *this, code);
    auto& transactions = transactions_.get<by_id>();
    for (const engine::PeerTransaction& record : peers) {
      if (record.id == api::null_id()) continue;
      auto found = transactions.find(record.id);
      if (found == transactions.end()) found = transactions.emplace(this, record).first;
      VIMO_LOG(3, "%s: %s", *this, *found);
      raise_last_seen(found->peer()->id(), found->time());
    }
    counts_changed();

    VIMO_LOG(2, "%s: loading links", *this);
    std::list<engine::LinkTransaction> links;
    code = api::link_transactions(engine_, links);
    if (!api::succeeded(code)) VIMO_ERROR("%s: the links did not come (status %s)", *this, code);
    auto& by = links_.get<by_id>();
    for (const engine::LinkTransaction& record : links) {
      if (record.id == api::null_id()) continue;
      if (is_gone(record.state)) {
        VIMO_LOG(3, "%s: link %s is over: left out", *this, record.id);
        continue;
      }
      if (by.find(record.id) == by.end()) by.emplace(this, record);
    }
    link_counts_changed();

    connect_user_events();
    fetch_link_suffix();

    auto* reminder = new QTimer(this);
    connect(reminder, &QTimer::timeout, this, &State::notify_pending);
    reminder->start(reminder_interval_ms);
    notify_pending();
  });
}

void State::notify_pending() {
  guarded("reminder", [this] {
    VIMO_LOG(3, "%s: reminding", *this);
    std::vector<TransactionModel*> waiting;
    for (const TransactionModel& model : transactions_.get<by_id>())
      if (model.waits_for_person()) waiting.push_back(const_cast<TransactionModel*>(&model));
    if (waiting.size() > 1)
      notices::show_message(tr(hub_texts::pending_summary).arg(waiting.size()), pending_summary_ms);
    else if (waiting.size() == 1)
      notices::show_transaction_popup(*this, *waiting.front());
  });
}

void State::on_user(const engine::User& record) {
  VIMO_LOG(3, "%s: %s", *this, record);
  auto& by = users_.get<by_id>();
  auto found = by.find(record.id);
  if (found == by.end())
    by.emplace(this, record);
  else
    const_cast<UserModel&>(*found).refresh(record);
}

void State::on_user_removed(std::uint32_t id) { user(id).set_deleted(true); }

void State::on_user_online(std::uint32_t id, bool online) { user(id).set_online(online); }

void State::on_connection(bool up, bool retrying, const std::string& reason) {
  VIMO_LOG(2, "%s: connection %s%s: %s", *this, up ? "up" : "down", retrying ? ", retrying" : "",
           reason);
  if (up) {
    // Asked again when the load's ask found no service.
    if (loaded_ && link_suffix_.isEmpty()) fetch_link_suffix();
    Q_EMIT connection_established();
  } else if (retrying) {
    Q_EMIT disconnected_with_notice(tr(hub_texts::connection_lost));
  } else {
    Q_EMIT disconnected(from_utf8(reason));
  }
}

void State::on_transaction(const engine::PeerTransaction& record) {
  VIMO_LOG(2, "%s: %s", *this, record);
  apply_transaction(record);
}

void State::apply_transaction(const engine::PeerTransaction& record) {
  if (record.id == api::null_id()) {
    VIMO_WARNING("%s: a transaction record without id dropped", *this);
    return;
  }
  auto& by = transactions_.get<by_id>();
  auto found = by.find(record.id);
  if (found == by.end()) {
    found = by.emplace(this, record).first;
    Q_EMIT transaction_added(record.id);
  }
  const bool was_waiting = found->waits_for_person();
  const std::uint32_t peer_before = found->peer()->id();
  TransactionModel::Change change;
  by.modify(found, [&](TransactionModel& model) { change = model.apply(record); });
  auto& model = const_cast<TransactionModel&>(*found);
  if (change.applied) model.announce_update();
  // A send shown before the service named its recipient: the row now shows
  // who that is.
  if (model.peer()->id() != peer_before) model.notify_peer_changed();
  if (change.status_changed) Q_EMIT transaction_status_changed(record.id);
  // A transfer known before it waited for the person (loaded at sign-in
  // while its machine was starting, say) asks for acceptance now.
  if (!was_waiting && model.waits_for_person()) notices::show_transaction_popup(*this, model);
  // Once the record names the recipient, the row names them by it.
  if (record.recipient != api::null_id()) addressed_to_.erase(record.id);
  raise_last_seen(model.peer()->id(), model.time());
  counts_changed();
}

void State::on_event(const engine::Event& event) {
  if (event.slot == engine::event_slot::state_operation_result && event.texts.size() >= 2 &&
      !event.flags.empty() && event.texts[0] == api::problem_report_result) {
    VIMO_LOG(2, "%s: problem report %s", *this, event.flags[0] ? "sent" : "not sent");
    Q_EMIT problem_report_finished(event.flags[0], from_utf8(event.texts[1]));
  } else if (event.slot == engine::event_slot::file_set_aside && event.texts.size() >= 3) {
    tell_set_aside({{event.texts[0], event.texts[1], event.texts[2]}});
  }
}

void State::on_link(const engine::LinkTransaction& record) {
  VIMO_LOG(2, "%s: %s", *this, record);
  apply_link(record, LinkModel::Origin::engine);
}

void State::apply_link(const engine::LinkTransaction& record, LinkModel::Origin origin) {
  if (record.id == api::null_id()) {
    VIMO_WARNING("%s: a link record without id dropped", *this);
    return;
  }
  auto& by = links_.get<by_id>();
  auto found = by.find(record.id);
  if (found == by.end()) {
    if (is_gone(record.state)) {
      VIMO_LOG(3, "%s: link %s is over: left out", *this, record.id);
      return;
    }
    VIMO_LOG(2, "%s: new link %s", *this, record.id);
    found = by.emplace(this, record).first;
    Q_EMIT link_added(record.id);
  }
  LinkModel::Change change;
  by.modify(found, [&](LinkModel& model) { change = model.apply(record, origin); });
  const_cast<LinkModel&>(*found).announce(change);
  link_counts_changed();
}

void State::connect_user_events() {
  // The engine's notifications about users come on the engine thread: as
  // posted events.
  std::int32_t code = api::connect_user_events(engine_, post_user_notification(this));
  if (!api::succeeded(code))
    VIMO_WARNING("%s: no notifications about users (status %s)", *this, code);
}

void State::customEvent(QEvent* event) {
  guarded("event", [this, event] {
    if (event->type() == UserNotificationEvent::event_type) {
      auto* notification = static_cast<UserNotificationEvent*>(event);
      show_user_notification(notification->user, notification->text);
      event->accept();
    } else if (event->type() == AccountEvent::event_type) {
      apply_account(static_cast<AccountEvent*>(event)->values);
      event->accept();
    } else if (event->type() == WakeEvent::event_type) {
      poll();
      event->accept();
    } else {
      QObject::customEvent(event);
    }
  });
}

void State::apply_account(const AccountValues& values) {
  std::int32_t old_level = account_.account_level.get();
  account_.link_host.set(values.link_host.get());
  account_.link_template.set(values.link_template.get());
  account_.account_bytes_a.set(values.account_bytes_a.get());
  account_.account_bytes_b.set(values.account_bytes_b.get());
  account_.account_level.set(values.account_level.get());
  std::int32_t level = account_.account_level.get();
  VIMO_LOG(3, "%s: account level %s -> %s (loaded %s), bytes %s and %s", *this, old_level, level,
           loaded_, account_.account_bytes_a.get(), account_.account_bytes_b.get());
  if (!loaded_ || level == old_level) return;
  QString word = tr(level > old_level ? hub_texts::level_rising : hub_texts::level_falling);
  notices::show_message(tr(hub_texts::level_changed).arg(word, QString::number(level)),
                        level_notice_ms);
  Q_EMIT account_level_changed();
}

void State::show_user_notification(std::uint32_t id, const std::string&) {
  VIMO_LOG(2, "%s: a notification about user %s", *this, id);
  UserModel& model = user(id);
  // The engine fetched the user anew before it told: the model shows what
  // changed, also before the engine's queued record comes.
  engine::User record;
  if (id != api::null_id() && api::succeeded(api::user(engine_, id, record)) && record.id == id)
    model.refresh(record);
  notices::show_message(tr(hub_texts::user_event).arg(plain_text::inline_text(model.fullname())),
                        user_notice_ms);
}

}  // namespace vorn
