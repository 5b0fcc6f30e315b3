#pragma once
// The popups through which the hub tells the user of events.
#include <QString>

namespace vorn {

class State;
class TransactionModel;

namespace notices {

/// A message popup with the hub's title, shown for `timeout_ms`.
void show_message(const QString& text, int timeout_ms);
/// The popup of one incoming transfer; its button accepts the transfer
/// through `hub`.
void show_transaction_popup(State& hub, TransactionModel& transaction);

}  // namespace notices
}  // namespace vorn
