/*
 * Shows the hub's notices as popups in the shared `NotificationStack`, and opens folders and pages
 * through the desktop, with a message when that fails. An incoming transfer gets a popup of its
 * own while few are shown; beyond that a single summary message counts the waiting ones. The
 * summary is found again by its object name, and its number is read from the hub one turn of the
 * event loop later. File names and paths pass through `plain_text` before they enter a message.
 */
#include "vorn-gui-qt/hub/state/notices.hh"

#include <algorithm>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/models/transaction_model.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/hub/state/transaction_popup.hh"
#include "vorn-gui-qt/hub/texts.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"

VIMO_LOG_COMPONENT("vorn.notices");

namespace vorn {
namespace notices {

namespace {

// Long enough to read the paths; the popup's close button ends it sooner.
constexpr int set_aside_ms = 30000;
// Long enough to read a folder's path or a page's address.
constexpr int not_opened_ms = 15000;
// The files named one by one; the others are counted.
constexpr std::size_t set_aside_lines = 5;
// Offers shown one by one at a time; the ones beyond are counted in one
// message, so a burst of offers never floods the screen.
constexpr int offer_popups_max = 2;
constexpr int waiting_summary_ms = 5000;
// Serves as the summary's object name and also as the property that marks a recount as scheduled.
const char* const waiting_summary_name = "waiting-summary";

// A summary that the stack no longer holds as pending is passed over, so the caller makes a new
// one instead of updating it.
MessagePopup* shown_summary() {
  for (Popup* shown : NotificationStack::instance()->popups())
    if (shown->objectName() == QLatin1String(waiting_summary_name) &&
        NotificationStack::instance()->pending(shown))
      return dynamic_cast<MessagePopup*>(shown);
  return nullptr;
}

// The count is the hub's once the current batch of events is applied.
void count_waiting_later(State& hub, MessagePopup* summary) {
  // The property is true from scheduling until the timer fires, so ten offers in one burst cause
  // one recount.
  if (summary->property(waiting_summary_name).toBool()) return;
  summary->setProperty(waiting_summary_name, true);
  QPointer<State> alive(&hub);
  // With the summary as context, Qt drops the call if the popup is destroyed first, which makes
  // the bare pointer usable inside. The hub may go independently and is watched by the `QPointer`.
  QTimer::singleShot(0, summary, [alive, summary] {
    summary->setProperty(waiting_summary_name, false);
    if (alive.isNull()) return;
    // The number never falls below 2: a hub count of 1 is still shown as 2.
    summary->text()->setText(
        QCoreApplication::translate(hub_texts::context, hub_texts::pending_summary)
            .arg(std::max(alive->acceptable_count(), 2)));
  });
}

}  // namespace

// The log gets the duration only, not the text, which may contain names and paths.
void show_message(const QString& text, int timeout_ms) {
  VIMO_LOG(2, "a notice for %s ms", timeout_ms);
  NotificationStack::instance()->show_message(
      QCoreApplication::translate(hub_texts::context, hub_texts::notice_title), text, timeout_ms);
}

// False means that the desktop took no request; the user has been told by then, so a caller need
// not show a message.
bool open_folder(const QString& path) {
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return true;
  VIMO_WARNING("nothing opened the folder %s", path.toStdString());
  show_message(QCoreApplication::translate(hub_texts::context, hub_texts::folder_not_opened)
                   .arg(plain_text::inline_text(path, MessagePopup::max_text_length)),
               not_opened_ms);
  return false;
}

bool open_page(const QUrl& page) {
  if (QDesktopServices::openUrl(page)) return true;
  // Without its query, which may carry what the service issued to the owner.
  const QString shown = page.adjusted(QUrl::RemoveQuery).toString();
  VIMO_WARNING("nothing opened the page %s", shown.toStdString());
  show_message(QCoreApplication::translate(hub_texts::context, hub_texts::page_not_opened)
                   .arg(plain_text::inline_text(shown)),
               not_opened_ms);
  return false;
}

void show_set_aside(const std::vector<SetAside>& files) {
  if (files.empty()) return;
  auto tr = [](const char* text) { return QCoreApplication::translate(hub_texts::context, text); };
  VIMO_LOG(1, "telling of %s files set aside", files.size());
  // A file kept beside itself is named by its folder once and its names.
  auto beside = [](const SetAside& file) {
    return QFileInfo(file.path).dir() == QFileInfo(file.moved_to).dir();
  };
  // Paths are the engine's own, but the names in them may be anyone's.
  auto whole = [](const QString& path) {
    return plain_text::inline_text(path, MessagePopup::max_text_length);
  };
  auto name = [](const QString& path) {
    return plain_text::inline_text(QFileInfo(path).fileName());
  };
  auto folder = [&](const QString& path) { return whole(QFileInfo(path).absolutePath()); };
  if (files.size() == 1) {
    const SetAside& file = files[0];
    // The values go into one `arg` call on purpose: Qt then replaces all the markers in a single
    // pass, and a file name that contains "%1" stays as it is. Chained calls would substitute
    // inside it.
    show_message(beside(file)
                     ? tr(hub_texts::set_aside_one_beside)
                           .arg(name(file.path), folder(file.path), name(file.moved_to))
                     : tr(hub_texts::set_aside_one).arg(whole(file.path), whole(file.moved_to)),
                 set_aside_ms);
    return;
  }
  QStringList lines{tr(hub_texts::set_aside_many).arg(files.size())};
  // The folder line printed last. Files in a row from the same folder share it; the list is not
  // sorted, so folders A, A, B, A give the headings A, B, A.
  QString heading;
  const std::size_t shown = std::min(files.size(), set_aside_lines);
  for (std::size_t i = 0; i < shown; ++i) {
    const SetAside& file = files[i];
    if (!beside(file)) {
      // A line with full paths interrupts the group, so the next file kept beside itself names its
      // folder again.
      heading.clear();
      lines.append(tr(hub_texts::set_aside_line).arg(whole(file.path), whole(file.moved_to)));
      continue;
    }
    if (folder(file.path) != heading) {
      heading = folder(file.path);
      lines.append(tr(hub_texts::set_aside_folder).arg(heading));
    }
    lines.append(tr(hub_texts::set_aside_line).arg(name(file.path), name(file.moved_to)));
  }
  // With 8 files, 5 are named and this line counts the other 3.
  if (files.size() > shown) lines.append(tr(hub_texts::set_aside_more).arg(files.size() - shown));
  show_message(lines.join(QLatin1Char('\n')), set_aside_ms);
}

void show_transaction_popup(State& hub, TransactionModel& transaction) {
  int offers = 0;
  for (Popup* shown : NotificationStack::instance()->popups()) {
    auto* offer = qobject_cast<TransactionPopup*>(shown);
    if (offer == nullptr) continue;
    // The same transfer may be announced more than once; its popup is left as it is and nothing is
    // counted.
    if (offer->transaction_id() == transaction.id()) {
      VIMO_LOG(3, "the incoming %s has its popup already", transaction);
      return;
    }
    ++offers;
  }
  MessagePopup* summary = shown_summary();
  // With two offers shown, the third opens the summary with the number 3. While that summary is
  // pending, further offers go to it even if a popup has closed in the meantime.
  if (summary != nullptr || offers >= offer_popups_max) {
    VIMO_LOG(3, "the incoming %s is counted in the summary", transaction);
    if (summary == nullptr) {
      summary = NotificationStack::instance()->show_message(
          QCoreApplication::translate(hub_texts::context, hub_texts::notice_title),
          QCoreApplication::translate(hub_texts::context, hub_texts::pending_summary)
              .arg(offers + 1),
          waiting_summary_ms);
      // Without this name `shown_summary` would not find the message, and the next offer would
      // open a second one.
      summary->setObjectName(QLatin1String(waiting_summary_name));
    }
    // Needed for a new summary too: its first number counts only the popups on the screen plus
    // this offer, not what the hub knows.
    count_waiting_later(hub, summary);
    return;
  }
  VIMO_LOG(2, "the incoming %s", transaction);
  auto* popup = new TransactionPopup(&transaction);
  // The hub is the receiver, so Qt cuts the connection if it is destroyed before the popup.
  QObject::connect(popup, &TransactionPopup::activated, &hub, &State::accept_transaction);
  NotificationStack::instance()->add(popup);
}

}  // namespace notices
}  // namespace vorn
