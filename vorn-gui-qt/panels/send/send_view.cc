/*
 * Gathers files, recipients and a message, and turns them into engine requests. The button and the
 * Return key both end in send(), which checks for files, for a running check and for recipients
 * before it branches to a link or to one request per recipient. A send that meets a running check
 * is parked in waiting_send and resumed by send_waited when the files panel reports that its
 * checks are done. Each started request leaves its id in last_started, and refusals are shown as
 * notifications. The current page is the watched value, which changed() passes on to tabs and
 * header.
 */
#include "vorn-gui-qt/panels/send/send_view.hh"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QStringList>

#include "engine/facade/api.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/panels/recipients/search_field.hh"
#include "vorn-gui-qt/panels/send/files_panel.hh"
#include "vorn-gui-qt/panels/send/local_paths.hh"
#include "vorn-gui-qt/panels/send/message_field.hh"
#include "vorn-gui-qt/panels/send/refusal.hh"
#include "vorn-gui-qt/panels/send/send_bar.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/painting/separator_line.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"
#include "vorn-gui-qt/toolkit/widgets/page_indicator.hh"
#include "vorn-gui-qt/toolkit/widgets/tab.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"

VIMO_LOG_COMPONENT("vorn.SendView");

namespace vorn {

using panel_texts::text;
namespace api = engine::api;

// Both pages list the same note and file_panel objects, so message and files are shared between
// the tabs; the recipient search and the separator belong to the people page alone. The members
// must stay declared in this order, since add_page uses the widgets created before it.
SendView::SendView(State* hub)
    : Panel(new SendBar),
      WatchedValue(0),
      state(hub),
      page_strip(new PageIndicator(this)),
      recipients(new SearchField(*hub, this)),
      note(new MessageField(this, message_length)),
      file_panel(new FilesPanel(this)),
      people(page_strip->add_page(text(panel_texts::people_tab),
                                  {recipients, note, note->separator(), file_panel})),
      link(page_strip->add_page(text(panel_texts::link_page_tab), {note, file_panel})) {
  setObjectName(QStringLiteral("send-view"));
  setAccessibleName(text(panel_texts::send_view_name));
  people->setObjectName(QStringLiteral("people-tab"));
  people->setAccessibleName(text(panel_texts::people_tab));
  link->setObjectName(QStringLiteral("link-tab"));
  link->setAccessibleName(text(panel_texts::link_page_tab));
  connect(file_panel, &FilesPanel::clicked, this, &SendView::request_add_files);
  connect(file_panel, &FilesPanel::drop_done, this, &SendView::report_files_dropped);
  // The lambda keeps the button's checked argument from arriving as the link flag.
  connect(header()->send_button(), &QPushButton::clicked, this, [this] { submit(false); });
  connect(header()->cancel_button(), &QPushButton::clicked, this, &SendView::cancel);
  connect(link, &Tab::activated, this, &SendView::set_link_mode);
  connect(people, &Tab::activated, this, &SendView::set_people_mode);
  connect(recipients, &SearchField::return_pressed, this, &SendView::send_or_focus);
  connect(file_panel, &FilesPanel::refused, this, &SendView::say_refused);
  connect(file_panel, &FilesPanel::holds_unsendable, this, &SendView::say_unsendable);
  connect(file_panel, &FilesPanel::checks_done, this, &SendView::send_waited);
  setAcceptDrops(true);
  set_maximum_height(maximum_height);
}

// The cast holds because the constructor gives Panel a SendBar.
SendBar* SendView::header() const { return static_cast<SendBar*>(Panel::header()); }

void SendView::print(std::ostream& out) const { out << "SendView"; }

bool SendView::has_files() {
  if (!file_panel->empty()) return true;
  VIMO_LOG(3, "%s: no files", *this);
  return false;
}

void SendView::submit(bool link_flag) { send(link_flag); }

void SendView::cancel() { Q_EMIT canceled(); }

void SendView::reset() {
  // Dropped before the files are cleared, so that a checks_done arriving during the clearing finds
  // no send to resume.
  waiting_send.reset();
  recipients->clear_selection(true);
  file_panel->clear();
  note->clear();
}

void SendView::set_link_mode() { set(1); }

void SendView::set_people_mode() { set(0); }

void SendView::report_files_dropped() { state->report_usage_event(files_dropped_event); }

// Only announces the wish; adding the chosen files is left to whoever receives the signal.
void SendView::request_add_files() {
  state->report_usage_event(add_files_event);
  Q_EMIT add_files_requested();
}

void SendView::send_or_focus() {
  // Return with nobody chosen just moves the keyboard to the search, without the notification that
  // send() would show.
  if (!page_strip->is_current(link) && !recipients->has_selection()) {
    recipients->line_edit()->setFocus(Qt::OtherFocusReason);
    return;
  }
  send(false);
}

void SendView::send(bool link_flag) {
  // Cleared before any early return, so started() never shows ids of an earlier send.
  last_started.clear();
  if (!has_files()) {
    say_missing(panel_texts::no_files);
    return;
  }
  // Comes before the recipient check, so a parked send may still turn out to have nobody chosen
  // when it resumes. Asking again while waiting overwrites the flag; it does not queue a second
  // send.
  if (file_panel->checking()) {
    VIMO_LOG(2, "%s: the send waits for the files' check", *this);
    waiting_send = link_flag;
    return;
  }
  waiting_send.reset();
  // Read when the send really runs: one that waited goes by the tab, files and message current at
  // that time.
  const bool to_link = page_strip->is_current(link);
  if (!to_link && !recipients->has_selection()) {
    VIMO_LOG(3, "%s: nobody chosen", *this);
    recipients->line_edit()->setFocus(Qt::OtherFocusReason);
    say_missing(panel_texts::nobody_chosen);
    return;
  }
  std::vector<std::string> paths;
  for (const QByteArray& path : file_panel->paths())
    paths.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
  VIMO_LOG(3, "%s: %s paths", *this, paths.size());
  // The message is the user's own text: only its length goes to the log.
  const std::string message = to_std_string(note->text());
  VIMO_LOG(3, "%s: a message of %s bytes", *this, message.size());
  if (to_link)
    send_link(paths, message, link_flag);
  else {
    if (link_flag) VIMO_WARNING("%s: the link flag means nothing on the people page", *this);
    send_to_people(paths, message);
  }
}

void SendView::send_link(const std::vector<std::string>& paths, const std::string& message,
                         bool link_flag) {
  VIMO_LOG(2, "%s: making a link", *this);
  std::uint32_t id = api::create_link(state->engine(), paths, message, link_flag);
  // A null id is the engine's refusal. Nothing is cleared then, so the person can try again with
  // the same choice.
  if (id == api::null_id()) {
    VIMO_ERROR("%s: the engine made no link", *this);
    NotificationStack::instance()->show_message(
        text(panel_texts::link_failed_title),
        with_reason(text(panel_texts::link_failed), state->engine()), refusal_ms);
    return;
  }
  // Stored before sent() is emitted, so that receivers can already read the id from started().
  last_started.push_back(id);
  VIMO_LOG(3, "%s: link %s started", *this, id);
  Q_EMIT sent();
}

std::uint32_t SendView::send_to(const Recipient& recipient, const std::vector<std::string>& paths,
                                const std::string& message) {
  // An email address wins over a device, and a device over the plain user. shown_name follows the
  // same order, so a refusal names the target that was tried.
  if (recipient.email) {
    const std::uint32_t id =
        api::send_files_to_people(state->engine(), to_std_string(*recipient.email), paths, message);
    // Noted only for a started transaction, as a null id identifies nothing.
    if (id != api::null_id()) state->note_addressed_to(id, *recipient.email);
    return id;
  }
  if (recipient.device)
    return api::send_files_to_people_variant(state->engine(), recipient.user_id, paths, message,
                                             to_std_string(recipient.device->id));
  return api::send_files_to_people_variant(state->engine(), state->user(recipient.user_id).id(),
                                           paths, message, boost::none);
}

QString SendView::shown_name(const Recipient& recipient) {
  if (recipient.email) return *recipient.email;
  if (recipient.device) return recipient.device->name;
  return state->user(recipient.user_id).fullname();
}

void SendView::send_to_people(const std::vector<std::string>& paths, const std::string& message) {
  // Works on its own copy, since the selection is replaced further down.
  const std::vector<Recipient> chosen = recipients->selected();
  std::vector<Recipient> missed;
  QStringList missed_names;
  QString reason;
  for (const Recipient& recipient : chosen) {
    std::uint32_t id = send_to(recipient, paths, message);
    if (id == api::null_id()) {
      VIMO_ERROR("%s: the engine refused the send to %s", *this, recipient);
      // The first reason that is not empty stands for all refusals, because they share one
      // notification.
      if (reason.isEmpty()) reason = refusal_reason(state->engine());
      missed.push_back(recipient);
      missed_names.append(plain_text::inline_text(shown_name(recipient)));
      // One refusal does not stop the rest. With A, B and C chosen and B refused, last_started
      // holds two ids, partly_sent is emitted, and only B stays selected and is named. If all
      // three are refused, partly_sent is not emitted.
      continue;
    }
    VIMO_LOG(3, "%s: transaction %s for %s", *this, id, recipient);
    last_started.push_back(id);
  }
  if (missed.empty()) {
    VIMO_LOG(3, "%s: sent", *this);
    Q_EMIT sent();
    return;
  }
  if (!last_started.empty()) Q_EMIT partly_sent();
  // The recipients that were reached are not offered a second copy.
  recipients->set_selection(missed);
  QString what = text(panel_texts::send_failed)
                     .arg(missed_names.join(QString::fromUtf8(panel_texts::recipient_separator)));
  if (!reason.isEmpty())
    what = QString::fromUtf8(panel_texts::failure_with_reason)
               .arg(what, plain_text::inline_text(reason, MessagePopup::max_text_length));
  NotificationStack::instance()->show_message(text(panel_texts::send_failed_title), what,
                                              refusal_ms);
}

void SendView::say_missing(const char* what) {
  NotificationStack::instance()->show_message(text(panel_texts::nothing_to_send_title), text(what),
                                              refusal_ms);
}

void SendView::send_waited() {
  if (!waiting_send) return;
  const bool link_flag = *waiting_send;
  // Emptied before the call: send() returns ahead of its own reset when no files are left, and the
  // request would otherwise stay parked.
  waiting_send.reset();
  send(link_flag);
}

// Cancels a parked send, which works only if this signal arrives before checks_done.
void SendView::say_unsendable(const QByteArray& path, const QList<QByteArray>& names, int count) {
  // What was asked for is no longer what would be sent: the person sees
  // why, and sends again.
  waiting_send.reset();
  QStringList shown;
  for (const QByteArray& name : names) shown.append(plain_text::inline_text(shown_path(name)));
  // With 3 names given out of 7, the last entry speaks of 4 more.
  if (count > names.size()) shown.append(text(panel_texts::and_more).arg(count - names.size()));
  NotificationStack::instance()->show_message(
      text(panel_texts::send_failed_title),
      text(panel_texts::folder_not_sendable)
          .arg(plain_text::inline_text(shown_path(path)),
               shown.join(QString::fromUtf8(panel_texts::recipient_separator))),
      refusal_ms);
}

void SendView::say_refused(const QByteArray& path) {
  NotificationStack::instance()->show_message(
      text(panel_texts::send_failed_title),
      text(panel_texts::path_not_carried).arg(plain_text::inline_text(shown_path(path))),
      refusal_ms);
}

void SendView::changed() {
  // A value other than 0 or 1 selects no tab, yet still reaches the header.
  switch (get()) {
    case 0:
      people->select();
      break;
    case 1:
      link->select();
      break;
    default:
      break;
  }
  header()->set(get());
}

// Gets the keys that the focused child did not accept, so an F typed into a line edit stays text.
// Every key is accepted here and goes no further up to the parent.
void SendView::keyPressEvent(QKeyEvent* event) {
  VIMO_LOG(3, "%s: key %s", *this, event->key());
  switch (event->key()) {
    case Qt::Key_Escape:
      Q_EMIT canceled();
      break;
    case Qt::Key_Return:
      send_or_focus();
      break;
    case Qt::Key_Right:
      page_strip->next();
      break;
    case Qt::Key_Left:
      page_strip->previous();
      break;
    case Qt::Key_F:
      Q_EMIT files_key_pressed();
      break;
    default:
      break;
  }
  event->accept();
}

void SendView::dragEnterEvent(QDragEnterEvent* event) {
  // Without acceptance Qt sends this widget no drop, so foreign data ends here and drag_entered
  // stays silent.
  if (!has_local_path(event->mimeData())) return;
  event->acceptProposedAction();
  Q_EMIT drag_entered();
}

void SendView::dragLeaveEvent(QDragLeaveEvent*) {
  VIMO_LOG(2, "%s: the drag left", *this);
  Q_EMIT drag_left();
}

void SendView::dropEvent(QDropEvent* event) {
  QList<QByteArray> paths = local_paths(event->mimeData());
  if (!paths.isEmpty()) event->acceptProposedAction();
  report_files_dropped();
  // Goes through the panel's own adding, so duplicates and names that are not UTF-8 are handled as
  // for any other added path.
  file_panel->add_paths(paths);
}

void SendView::showEvent(QShowEvent* event) {
  VIMO_LOG(2, "%s: shown", *this);
  // Emitted first, so directly connected receivers run before the page and the search are set up.
  Q_EMIT about_to_show();
  update();
  page_strip->select_first();
  recipients->reset(false);
  // Follows the page selection, so that the search is on the current page when it takes the
  // keyboard.
  recipients->setFocus(Qt::ActiveWindowFocusReason);
  updateGeometry();
  Panel::showEvent(event);
}

void SendView::hideEvent(QHideEvent* event) {
  VIMO_LOG(2, "%s: hidden", *this);
  // Left for another view, the choice goes; a window that only went out of
  // sight for a while (a file dialog, another window on top) keeps it.
  if (isHidden()) reset();
  Panel::hideEvent(event);
}

}  // namespace vorn
