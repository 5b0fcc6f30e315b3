// The hub's recipient search, the user's devices and the users' pictures.
#include <algorithm>

#include <QBuffer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/hub/tasks/avatar_fetches.hh"
#include "vorn-gui-qt/resources/texts.hh"

VIMO_LOG_COMPONENT("vorn.State.search");

namespace vorn {

namespace api = engine::api;

namespace {

// The picture format of the user's own uploaded picture.
constexpr const char* avatar_format = "PNG";

// Only a text that is one whole address is looked up at the service.
bool is_address(const QString& text) {
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("[^@\\s]+@[^@\\s]+\\.[^@\\s]+")),
      QRegularExpression::CaseInsensitiveOption);
  return text.count(QLatin1Char('@')) == 1 && pattern.match(text).hasMatch();
}

// The pool task of a lookup: the user the service knows under `text`.
std::vector<std::uint32_t> look_up(engine::Engine* engine, const QString& text) {
  std::vector<std::uint32_t> found;
  if (!is_address(text)) return found;
  engine::User record;
  std::int32_t code = api::user_by_id(engine, text.toStdString(), record);
  if (api::succeeded(code))
    found.push_back(record.id);
  else
    VIMO_WARNING("the service knows no such address (status %s)", code);
  return found;
}

}  // namespace

std::vector<std::uint32_t> State::search(const QString& text) {
  VIMO_LOG(3, "%s: search", *this);
  cancel_search();
  std::vector<std::uint32_t> result = local_search(text);
  if (!text.isEmpty()) {
    VIMO_LOG(3, "%s: asking the service too", *this);
    search_text_ = text;
    search_future_ = QtConcurrent::run(QThreadPool::globalInstance(), look_up, engine_, text);
    tasks_.add(search_future_);
    search_watcher_.setFuture(search_future_);
  }
  return result;
}

std::vector<std::uint32_t> State::local_search(const QString& text) {
  VIMO_LOG(2, "%s: searching the known users", *this);
  return users_matching([&text](const UserModel& user) { return matches_search_text(text, user); });
}

void State::cancel_search() {
  VIMO_LOG(3, "%s: the pending lookup is abandoned", *this);
  search_future_.cancel();
  search_future_ = QFuture<std::vector<std::uint32_t>>();
  search_text_.clear();
  search_watcher_.setFuture(search_future_);
}

void State::on_search_finished() {
  guarded("search answer", [this] {
    QFuture<std::vector<std::uint32_t>> answer = search_watcher_.future();
    // The empty future a cancel leaves, or a lookup canceled before it ran.
    if (answer.isCanceled() || answer.resultCount() == 0) {
      VIMO_LOG(3, "%s: no lookup answered", *this);
      return;
    }
    VIMO_LOG(2, "%s: the lookup answered", *this);
    search_results_.clear();
    for (std::uint32_t id : answer.result()) {
      if (id == api::null_id()) continue;
      UserModel& model = user(id);
      model.add_address(search_text_);
      if (!model.deleted()) search_results_.push_back(id);
    }
    Q_EMIT search_results_changed();
  });
}

std::vector<std::uint32_t> State::search_result_ids() {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t id : search_results_)
    if (id != api::null_id()) ids.push_back(user(id).id());
  return ids;
}

std::uint32_t State::user_id(const std::string& key) {
  engine::User record;
  std::int32_t code = api::user_by_id(engine_, key, record);
  if (!api::succeeded(code)) {
    VIMO_WARNING("%s: no user of that key (status %s)", *this, code);
    return api::null_id();
  }
  return user(record.id).id();
}

std::vector<Device> State::devices() {
  std::vector<engine::Device> records;
  std::vector<Device> list;
  std::int32_t code = api::devices(engine_, records);
  if (!api::succeeded(code)) {
    VIMO_WARNING("%s: the devices did not come (status %s)", *this, code);
    return list;
  }
  for (const engine::Device& record : records) list.emplace_back(record);
  std::sort(list.begin(), list.end(),
            [](const Device& a, const Device& b) { return b.last_sync < a.last_sync; });
  return list;
}

boost::optional<Device> State::this_device() { return device(QString::fromStdString(device_id())); }

boost::optional<Device> State::device(const QString& id) {
  for (const Device& entry : devices())
    if (entry.id == id) return entry;
  return boost::none;
}

const QByteArray& State::avatar_bytes(std::uint32_t id) {
  VIMO_LOG(3, "%s: picture of user %s", *this, id);
  auto found = avatars_.find(id);
  if (found != avatars_.end()) return found->second;
  const QByteArray& bytes = avatars_[id];
  if (id != api::null_id()) start_avatar_fetch(id);
  return bytes;
}

void State::fetch_avatar(std::uint32_t id) {
  VIMO_LOG(2, "%s: the picture of user %s changed", *this, id);
  start_avatar_fetch(user(id).id());
}

void State::start_avatar_fetch(std::uint32_t id) { avatar_fetches_->fetch(id); }

void State::on_avatar_fetched(std::uint32_t id, const QByteArray& bytes) {
  guarded("picture", [this, id, &bytes] {
    VIMO_LOG(2, "%s: %s bytes of user %s's picture", *this, bytes.size(), id);
    avatars_[id] = bytes;
    UserModel& model = user(id);
    VIMO_LOG(2, "%s: new picture of %s", *this, model);
    model.invalidate_avatar();
  });
}

QByteArray State::avatar_file_bytes(const QPixmap& picture) {
  return avatar_file_bytes(picture.toImage());
}

QByteArray State::avatar_file_bytes(const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (picture.isNull() || !picture.save(&buffer, avatar_format)) {
    VIMO_WARNING("the picture does not encode");
    return QByteArray();
  }
  return bytes;
}

bool State::set_my_avatar(const QPixmap& picture) {
  const QByteArray bytes = avatar_file_bytes(picture);
  if (bytes.isEmpty()) return false;
  std::int32_t code = api::set_picture(engine_, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                       static_cast<std::uint32_t>(bytes.size()));
  if (!api::succeeded(code)) {
    VIMO_WARNING("%s: the service did not take the picture (status %s)", *this, code);
    return false;
  }
  adopt_my_avatar(bytes);
  return true;
}

void State::adopt_my_avatar(const QByteArray& bytes) {
  std::uint32_t me = my_id();
  avatars_[me] = bytes;
  user(me).invalidate_avatar();
}

const QPixmap& State::default_avatar() {
  if (!default_avatar_loaded_) {
    default_avatar_loaded_ = true;
    default_avatar_.load(resources::texts::default_avatar);
  }
  return default_avatar_;
}

}  // namespace vorn
