/*
 * Keeps one row per transfer in a list that grows at the top, and words the short popup for a
 * transfer's state. The constructor fills the list from the hub; later transfers come in through
 * add_transaction(), or through on_transaction_updated() when an update names an id without a row.
 * These paths meet in add_item(), which wires the row's requests straight to the hub. The items
 * map mirrors the list: while it is empty, the list shows the placeholder.
 */
#include "vorn-gui-qt/panels/lists/transaction_list_view.hh"

#include <QVBoxLayout>

#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/hub/models/transaction_model.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"
#include "vorn-gui-qt/hub/state/notices.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/panels/lists/placeholder_item.hh"
#include "vorn-gui-qt/panels/lists/transaction_item.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/animation/list_widget.hh"
#include "vorn-gui-qt/toolkit/meta/shared_widget.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"

VIMO_LOG_COMPONENT("vorn.TransactionListView");

namespace vorn {

namespace t = panel_texts;
using panel_texts::text;

namespace {

// A single file is named; other counts are put into the count text, so three files give 3 and an
// empty list gives 0.
QString summary(const TransactionModel& model, const char* count_text) {
  const QVector<QString>& names = model.files();
  if (names.size() == 1) return plain_text::inline_text(names.front());
  return text(count_text).arg(names.size());
}

}  // namespace

TransferNotice transfer_notice(const TransactionModel& model) {
  if (!model.concerns_this_device()) return {};
  // Sending is decided first and excludes receiving, so a transfer that this device both sent and
  // received is worded from the sender's side.
  const bool sending = model.is_sender() && model.sent_from_this_device();
  const bool receiving = !sending && model.is_recipient() && model.received_on_this_device();
  // Outside texts are isolated where they enter the sentence: a direction
  // control in a name reorders nothing of the words around it.
  const QString peer = plain_text::inline_text(model.peer_name());
  switch (model.status()) {
    case status::finished:
      // The arg() overload with several strings fills the places in one pass, so a "%1" inside a
      // peer or file name stays as it is and is not replaced by the next argument.
      if (sending)
        return {text(t::popup_done_title),
                text(t::popup_sent).arg(peer, summary(model, t::sent_count))};
      if (receiving)
        return {
            text(t::popup_done_title),
            text(t::popup_received)
                .arg(summary(model, t::received_count), peer,
                     plain_text::inline_text(model.received_folder(), plain_text::max_tip_length))};
      return {};
    case status::rejected:
      // Asks for the sender but not for the sending device, unlike the other cases: a decline is
      // also shown on a device that did not send, as long as the transfer concerns it.
      if (model.is_sender())
        return {text(t::popup_declined_title), text(t::popup_declined).arg(peer)};
      return {};
    case status::canceled:
      // A refusal has its own wording for each side. When this device is on neither side, control
      // leaves this block and the plain canceled text below is used.
      if (model.refused()) {
        const QString why = plain_text::inline_text(model.refusal());
        if (sending)
          return {text(t::popup_refused_title),
                  text(t::popup_refused).arg(peer, summary(model, t::sent_count), why)};
        if (receiving)
          return {text(t::popup_not_received_title),
                  text(t::popup_not_received).arg(summary(model, t::received_count), peer, why)};
      }
      return {text(t::popup_canceled_title), text(t::popup_canceled).arg(peer)};
    case status::failed:
      if (sending)
        return {text(t::popup_failed_title),
                text(t::popup_sent_failed).arg(summary(model, t::sent_count), peer)};
      if (receiving)
        return {text(t::popup_failed_title),
                text(t::popup_received_failed).arg(summary(model, t::received_count), peer)};
      return {};
    case status::stored:
      if (sending) return {text(t::popup_stored_title), text(t::popup_stored)};
      return {};
    // In the remaining states the empty title tells on_transaction_updated() to show nothing.
    default:
      return {};
  }
}

TransactionListView::TransactionListView(State* state, QWidget* parent)
    : QWidget(parent),
      hub(state),
      rows(new ListWidget(this,
                          ListWidget::Separator{styles::list_colors, ListWidget::separator_inset,
                                                ListWidget::separator_inset},
                          styles::background)) {
  setObjectName(QStringLiteral("transaction-list"));
  rows->set_max_rows(max_rows);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(rows);
  // Walked from oldest to newest, while add_item() puts each row on top, so the newest ends up
  // first: transfers A, B, C give the rows C, B, A.
  const auto& oldest_first = hub->transactions().get<by_time>();
  if (oldest_first.empty()) {
    rows->add_widget(make_shared_widget<TransactionPlaceholder>(this), ListWidget::bottom);
  } else {
    // The index hands out const elements and add_item() takes a mutable pointer, hence the cast.
    // Passing true for `initial` keeps transfers that were already waiting from raising their
    // popups again when the list is built.
    for (const TransactionModel& model : oldest_first)
      add_item(const_cast<TransactionModel*>(&model), true);
  }
}

TransactionListView::~TransactionListView() = default;

TransactionItem* TransactionListView::item(std::uint32_t id) const {
  auto found = items.find(id);
  return found == items.end() ? nullptr : found->second.get();
}

void TransactionListView::print(std::ostream& out) const { out << "TransactionListView"; }

// Expects a non-null model whose id has no row yet; it does not check either, which is why
// add_transaction() does so first.
void TransactionListView::add_item(TransactionModel* model, bool initial) {
  // An empty map means the list holds the placeholder, which has to go before the first real row.
  if (items.empty()) rows->clear();
  // One that arrives before it waits asks once it does (the hub's turn).
  if (!initial && model->waits_for_person()) notices::show_transaction_popup(*hub, *model);
  auto row = make_shared_widget<TransactionItem>(model);
  connect(row.get(), &TransactionItem::accept_requested, hub, &State::accept_transaction);
  connect(row.get(), &TransactionItem::reject_requested, hub, &State::reject_transaction);
  connect(row.get(), &TransactionItem::cancel_requested, hub, &State::cancel_transaction);
  connect(row.get(), &TransactionItem::pause_toggle_requested, hub, &State::toggle_pause);
  connect(row.get(), &TransactionItem::open_files_requested, hub, &State::open_download_directory);
  connect(row.get(), &TransactionItem::usage_event, hub, &State::report_usage_event);
  // The row is in the map and in the list before item_added goes out, so a listener can already
  // find it through item().
  items[model->id()] = row;
  rows->add_widget(row, ListWidget::top);
  update();
  updateGeometry();
  Q_EMIT item_added(row.get());
}

void TransactionListView::add_transaction(std::uint32_t id) {
  TransactionModel* model = hub->find_transaction(id);
  VIMO_ASSERT(model != nullptr);
  // A repeated announcement of the same id is dropped here; a second row would replace the first
  // one in the map.
  if (items.count(id) != 0) return;
  add_item(model, false);
}

void TransactionListView::on_transaction_updated(std::uint32_t id) {
  VIMO_LOG(4, "%s: transaction %s changed", *this, id);
  TransactionModel& model = hub->transaction(id);
  // An update can come before the announcement of its transfer. Listing it here makes the later
  // add_transaction() for that id do nothing.
  if (items.count(id) == 0) {
    VIMO_LOG(3, "%s: transaction %s was not listed yet", *this, id);
    add_transaction(id);
  }
  TransferNotice notice = transfer_notice(model);
  if (notice.title.isEmpty()) return;
  VIMO_LOG(2, "%s: transaction %s: %s: %s", *this, id, notice.title.toStdString(),
           notice.text.toStdString());
  NotificationStack::instance()->show_message(notice.title, notice.text, notice_ms);
}

}  // namespace vorn
