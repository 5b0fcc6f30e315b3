// The hub's small queries and commands, and its three counters.
#include <QFile>
#include <QUrl>

#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"
#include "vimo/ids/uuid.hh"
#include "vorn-gui-qt/hub/state/hub_settings.hh"
#include "vorn-gui-qt/hub/state/notices.hh"
#include "vorn-gui-qt/hub/state/state.hh"

VIMO_LOG_COMPONENT("vorn.State.queries");

namespace vorn {

namespace api = engine::api;

namespace {

const std::string& nil_device_text() {
  static const std::string text = vimo::UUID().to_string();
  return text;
}

}  // namespace

std::uint32_t State::my_id() {
  if (my_id_cache_ == api::null_id()) my_id_cache_ = api::my_id(engine_);
  return my_id_cache_;
}

std::string State::device_id() {
  if (device_id_cache_.empty() || device_id_cache_ == nil_device_text())
    device_id_cache_ = api::device_id(engine_);
  return device_id_cache_;
}

QString State::download_directory() const {
  return QFile::decodeName(QByteArray::fromStdString(api::download_directory(engine_)));
}

void State::note_addressed_to(std::uint32_t id, const QString& address) {
  addressed_to_[id] = address;
  // Its row may be there already, under the name of nobody known.
  if (TransactionModel* model = find_transaction(id)) model->notify_peer_changed();
}

QString State::addressed_to(std::uint32_t id) const {
  auto found = addressed_to_.find(id);
  return found == addressed_to_.end() ? QString() : found->second;
}

bool State::set_download_directory(const QString& path) {
  std::int32_t code =
      api::set_download_directory(engine_, QFile::encodeName(path).toStdString(), true);
  if (!api::succeeded(code)) {
    VIMO_WARNING("%s: the engine refused the download directory (status %s)", *this, code);
    return false;
  }
  hub_settings::set_download_directory(path);
  return true;
}

void State::open_download_directory(std::uint32_t) {
  guarded("open downloads", [this] { notices::open_folder(download_directory()); });
}

void State::toggle_pause(std::uint32_t id) {
  guarded("pause", [this, id] {
    TransactionModel* model = find_transaction(id);
    if (!model) {
      VIMO_WARNING("%s: pausing unknown transaction %s: nothing done", *this, id);
      return;
    }
    bool paused = model->paused();
    std::int32_t code = api::toggle_transaction(engine_, id, paused);
    if (api::succeeded(code))
      model->set_paused(paused);
    else
      VIMO_WARNING("%s: the engine did not toggle %s (status %s)", *this, id, code);
  });
}

void State::report_usage_event(int code, const engine::api::Properties& properties) {
  guarded("usage report", [&] {
    std::int32_t result = api::report_event(engine_, code, properties);
    if (!api::succeeded(result))
      VIMO_LOG(2, "%s: event %s not reported (status %s)", *this, code, result);
  });
}

engine::PeerTransaction State::transaction_record_with_status(std::uint32_t id,
                                                              std::int32_t status) {
  TransactionModel* model = find_transaction(id);
  VIMO_ASSERT_MSG(model != nullptr, "transaction %s is not known", id);
  engine::PeerTransaction record = model->record();
  record.state = status;
  return record;
}

engine::LinkTransaction State::link_record_with_status(std::uint32_t id, std::int32_t status) {
  LinkModel* model = find_link(id);
  VIMO_ASSERT_MSG(model != nullptr, "link %s is not known", id);
  engine::LinkTransaction record = model->record();
  record.state = status;
  return record;
}

void State::update_transaction_counts() {
  transaction_counts_dirty_ = false;
  int acceptable = 0, running = 0;
  for (const TransactionModel& model : transactions_.get<by_id>()) {
    if (model.acceptable()) ++acceptable;
    if (model.running()) ++running;
  }
  set_acceptable_count(acceptable);
  set_running_count(running);
}

void State::update_unfinished_link_count() {
  link_count_dirty_ = false;
  int unfinished = 0;
  for (const LinkModel& model : links_.get<by_id>())
    if (!model.is_done()) ++unfinished;
  set_unfinished_link_count(unfinished);
}

void State::set_acceptable_count(int count) {
  if (count == acceptable_count_) return;
  acceptable_count_ = count;
  Q_EMIT acceptable_count_changed(count);
}

void State::set_running_count(int count) {
  if (count == running_count_) return;
  running_count_ = count;
  Q_EMIT running_count_changed(count);
}

void State::set_unfinished_link_count(int count) {
  if (count == unfinished_link_count_) return;
  unfinished_link_count_ = count;
  Q_EMIT unfinished_link_count_changed(count);
}

bool State::matches_search_text(const QString& text, const UserModel& user) {
  if (text.isEmpty()) return true;
  QString lower = text.toLower();
  if (user.fullname().toLower().contains(lower)) return true;
  if (user.handle().toLower().contains(lower)) return true;
  return user.addresses().contains(lower);
}

}  // namespace vorn
