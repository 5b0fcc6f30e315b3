// What the user asks of transactions and links, the command-line request,
// the service's web pages and the owner's addresses.
#include <QDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "engine/facade/session_entries.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/models/owner_address.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/hub/state/notices.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/hub/texts.hh"

VIMO_LOG_COMPONENT("vorn.State.actions");

namespace vorn {

namespace api = engine::api;

void State::accept_transaction(std::uint32_t id) {
  guarded("accept", [this, id] {
    if (!find_transaction(id)) {
      VIMO_WARNING("%s: accepting unknown transaction %s: nothing done", *this, id);
      return;
    }
    if (!QDir(download_directory()).exists()) {
      VIMO_WARNING("%s: the download directory is missing: %s not accepted", *this, id);
      Q_EMIT download_directory_missing(id);
      return;
    }
    act_on_transaction(id, status::accepted, api::accept_transaction);
  });
}

void State::reject_transaction(std::uint32_t id) {
  guarded("reject",
          [this, id] { act_on_transaction(id, status::rejected, api::reject_transaction); });
}

void State::cancel_transaction(std::uint32_t id) {
  guarded("cancel",
          [this, id] { act_on_transaction(id, status::canceled, api::cancel_transaction); });
}

void State::act_on_transaction(std::uint32_t id, std::int32_t expected,
                               std::int32_t (*action)(engine::Engine*, std::uint32_t)) {
  TransactionModel* model = find_transaction(id);
  if (!model) {
    VIMO_WARNING("%s: unknown transaction %s: nothing done", *this, id);
    return;
  }
  Batch batch(*this);
  engine::PeerTransaction before = model->record();
  apply_transaction(transaction_record_with_status(id, expected));
  std::int32_t code = action(engine_, id);
  if (!api::succeeded(code)) restore_transaction(before, code);
}

void State::restore_transaction(engine::PeerTransaction before, std::int32_t code) {
  VIMO_WARNING("%s: the engine refused the action on %s (status %s): its record shows again", *this,
               before.id, code);
  engine::PeerTransaction current = before;
  if (api::succeeded(api::peer_transaction(engine_, before.id, current)) && current.id == before.id)
    before = current;
  apply_transaction(before);
}

void State::delete_link(std::uint32_t id) {
  guarded("delete link", [this, id] {
    LinkModel* model = find_link(id);
    if (!model) {
      VIMO_WARNING("%s: deleting unknown link %s: nothing done", *this, id);
      return;
    }
    Batch batch(*this);
    engine::LinkTransaction before = model->record();
    apply_link(link_record_with_status(id, status::deleted), LinkModel::Origin::guess);
    std::int32_t code = api::delete_link(engine_, id);
    if (api::succeeded(code)) return;
    VIMO_WARNING("%s: the engine refused to delete link %s (status %s)", *this, id, code);
    model->cancel_deletion();
    engine::LinkTransaction current = before;
    if (api::succeeded(api::link_transaction(engine_, id, current)) && current.id == id)
      before = current;
    // Written by the interface, so that the status shown changes back.
    apply_link(before, LinkModel::Origin::guess);
  });
}

void State::apply_command_line_code(const std::string& text, bool flag) {
  // The text may carry a one-time code: it stays out of the log.
  VIMO_LOG(2, "%s: a command-line request of %s bytes", *this, text.size());
  engine::Engine* engine = engine_;
  option_future_ = QtConcurrent::run(QThreadPool::globalInstance(), [engine, text, flag] {
    return api::queue_request(engine, text, !flag);
  });
  tasks_.add(option_future_);
  option_watcher_.setFuture(option_future_);
}

QUrl State::web_page_url(const QString& page) {
  QUrl url(QString::fromLatin1(hub_texts::web_page_base), QUrl::StrictMode);
  if (!page.isEmpty()) url.setPath(url.path() + page, QUrl::DecodedMode);
  // Without its query: the owner's part is the account's own.
  VIMO_LOG(3, "%s: web page %s", *this, url.toString().toStdString());
  return owner_address(url);
}

void State::open_web_page(const QString& page) { notices::open_page(web_page_url(page)); }

QUrl State::owner_address(const QUrl& address) {
  const std::uint32_t id = my_id();
  if (link_suffix_.isEmpty() || id == api::null_id()) return address;
  const QVector<QString>& addresses = user(id).addresses();
  return with_owner_query(address, link_suffix_,
                          addresses.isEmpty() ? QString() : addresses.front());
}

}  // namespace vorn
