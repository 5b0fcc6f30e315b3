/*
 * Answers both notice calls with a log line alone: the timeout is only printed, and nothing
 * appears on the screen.
 */
#include "vorn-gui-qt/hub/notices.hh"

#include "vimo/log.hh"
#include "vorn-gui-qt/hub/transaction_model.hh"

VIMO_LOG_COMPONENT("vorn.notices");

namespace vorn {
namespace notices {

void show_message(const QString& text, int timeout_ms) {
  VIMO_LOG(2, "notice for %s ms: %s", timeout_ms, text.toStdString());
}

void show_transaction_popup(State&, TransactionModel& transaction) {
  VIMO_LOG(2, "incoming transfer %s", transaction);
}

}  // namespace notices
}  // namespace vorn
