#include "vorn-gui-qt/hub/state/notices.hh"

#include <QCoreApplication>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/models/transaction_model.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/hub/state/transaction_popup.hh"
#include "vorn-gui-qt/hub/texts.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"

VIMO_LOG_COMPONENT("vorn.notices");

namespace vorn {
namespace notices {

void show_message(const QString& text, int timeout_ms) {
  VIMO_LOG(2, "a notice for %s ms", timeout_ms);
  NotificationStack::instance()->show_message(
      QCoreApplication::translate(hub_texts::context, hub_texts::notice_title), text, timeout_ms);
}

void show_transaction_popup(State& hub, TransactionModel& transaction) {
  for (Popup* shown : NotificationStack::instance()->popups()) {
    auto* offer = qobject_cast<TransactionPopup*>(shown);
    if (offer != nullptr && offer->transaction_id() == transaction.id()) {
      VIMO_LOG(3, "the incoming %s has its popup already", transaction);
      return;
    }
  }
  VIMO_LOG(2, "the incoming %s", transaction);
  auto* popup = new TransactionPopup(&transaction);
  QObject::connect(popup, &TransactionPopup::activated, &hub, &State::accept_transaction);
  NotificationStack::instance()->add(popup);
}

}  // namespace notices
}  // namespace vorn
