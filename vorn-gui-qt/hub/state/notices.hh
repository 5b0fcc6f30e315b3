#pragma once
// The popups through which the hub tells the user of events.
#include <vector>

#include <QString>
#include <QUrl>

namespace vorn {

class State;
class TransactionModel;

namespace notices {

/// A message popup with the hub's title, shown for `timeout_ms`.
void show_message(const QString& text, int timeout_ms);
/// Opens the folder at `path` with the desktop's program for folders; when
/// none takes it, says so. True when it was handed over.
bool open_folder(const QString& path);
/// Opens `page` in the desktop's web browser; when none takes it, says so.
bool open_page(const QUrl& page);

/// Where a file the engine could not use stood, and where it is kept now.
struct SetAside {
  QString path;
  QString moved_to;
};
/// One message naming the files set aside and where each went (the first
/// few; the count of the others).
void show_set_aside(const std::vector<SetAside>& files);
/// The popup of one incoming transfer; its button accepts the transfer
/// through `hub`.
void show_transaction_popup(State& hub, TransactionModel& transaction);

}  // namespace notices
}  // namespace vorn
