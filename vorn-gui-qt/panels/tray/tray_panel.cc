/*
 * Joins the tray icon, its menus, the home and send views and the smaller windows into one panel.
 * set_view() swaps the two views, and toggle() sizes, places and shows the window around the
 * current one. Files reach the send view from drops, the file dialog, other callers and pictures,
 * which PictureStore first writes to disk. When a send succeeds, the ids it started are recorded
 * with the store before the view changes, because leaving the send view deletes pictures that were
 * not sent. State's signals drive the icon's colour and the notices.
 */
#include "vorn-gui-qt/panels/tray/tray_panel.hh"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

#include "engine/facade/profile.hh"
#include "engine/facade/reports.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/app/texts.hh"
#include "vorn-gui-qt/app/tray_icon.hh"
#include "vorn-gui-qt/app/update/updater.hh"
#include "vorn-gui-qt/hub/state/notices.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/panels/send/files_panel.hh"
#include "vorn-gui-qt/panels/send/local_paths.hh"
#include "vorn-gui-qt/panels/send/send_bar.hh"
#include "vorn-gui-qt/panels/send/send_view.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/panels/tray/about_window.hh"
#include "vorn-gui-qt/panels/tray/main_panel.hh"
#include "vorn-gui-qt/panels/tray/missing_folder.hh"
#include "vorn-gui-qt/panels/tray/picture_store.hh"
#include "vorn-gui-qt/platform/global_shortcut.hh"
#include "vorn-gui-qt/platform/screen_capture.hh"
#include "vorn-gui-qt/settings/screenshot_overlay.hh"
#include "vorn-gui-qt/settings/window/settings_window.hh"
#include "vorn-gui-qt/toolkit/meta/meta_object.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"
#include "vorn-gui-qt/toolkit/windows/dialogs.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"
#include "vorn-gui-qt/toolkit/windows/window_place.hh"

VIMO_LOG_COMPONENT("vorn.TrayPanel");

namespace vorn {

namespace t = panel_texts;
using panel_texts::text;

namespace {

// The help page of the service's web pages.
const QString help_page = QStringLiteral("help");

// Without a system tray the panel is an ordinary window with a frame, since there is no icon to
// hang from or to bring it back.
Qt::WindowFlags panel_flags() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return Qt::Window;
  return Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

// An outside text in one of the panel's notices.
QString in_notice(const QString& text) {
  return plain_text::inline_text(text, MessagePopup::max_text_length);
}

QString refusal_text(PathCheck check, const QByteArray& path) {
  const QString shown = in_notice(shown_path(path));
  switch (check) {
    case PathCheck::ok:
      return QString();
    case PathCheck::not_absolute:
      return text(t::path_not_absolute).arg(shown);
    case PathCheck::missing:
      return text(t::path_missing).arg(shown);
    case PathCheck::not_carried:
      return text(t::path_not_carried).arg(shown);
    case PathCheck::not_sendable:
      return text(t::path_not_sendable).arg(shown);
  }
  // Reached only by a value outside the enumeration; the cases above return for every named one.
  return QString();
}

}  // namespace

TrayPanel::TrayPanel(State* hub, TrayIcon* tray_icon)
    : RoundWindow(corner_radius, shadow_width, panel_flags()),
      state(hub),
      tray(tray_icon),
      views(new QWidget(this)),
      views_layout(new QVBoxLayout(views)),
      home(nullptr),
      sender(nullptr),
      menu(new QMenu(this)),
      icon_menu(new QMenu(this)) {
  VIMO_LOG(2, "tray panel");
  setObjectName(QStringLiteral("tray-panel"));
  setWindowTitle(text(t::window_title));
  // Loading comes before the sweep below, which deletes files that no transaction or link of the
  // hub names. Swept against an empty hub, the pictures of unfinished transfers would be lost.
  if (!state->loaded()) state->load();
  picture_store = std::make_unique<PictureStore>(state, PictureStore::default_folder());
  picture_store->sweep();

  home = new MainPanel(state, views);
  sender = new SendView(state);
  sender->setParent(views);
  views_layout->setContentsMargins(0, 0, 0, 0);
  views_layout->setSpacing(0);
  // SetFixedSize keeps the container at the layout's size hint, and hidden widgets do not count in
  // it. The container therefore shrinks or grows to the one view that shows.
  views_layout->setSizeConstraint(QLayout::SetFixedSize);
  views_layout->addWidget(home);
  views_layout->addWidget(sender);
  home->hide();
  sender->hide();
  home->setFocusPolicy(Qt::StrongFocus);
  sender->setFocusPolicy(Qt::StrongFocus);
  // Lets eventFilter() take Escape and S before the home view's own key handler, which accepts
  // every key.
  home->installEventFilter(this);
  setCentralWidget(views);

  tray->set_state(tray_white);
  tray->show();
  build_menus();
  tray->system_tray_icon()->setContextMenu(icon_menu);
  connect(tray->system_tray_icon(), &QSystemTrayIcon::activated, this, &TrayPanel::tray_activated);

  // Either view can change its size while it shows; placing again keeps the window in position
  // against the icon.
  for (Panel* view : {static_cast<Panel*>(home), static_cast<Panel*>(sender)}) {
    connect(view, &Panel::color_changed, this, &RoundWindow::set_background);
    connect(view, &AnimatedBox::resized, this, &TrayPanel::place);
  }
  connect(home->header()->settings_button(), &QPushButton::clicked, this,
          &TrayPanel::show_main_menu);
  connect(home->header()->page_button(), &QPushButton::clicked, this, &TrayPanel::show_send);
  connect(sender->header()->cancel_button(), &QPushButton::clicked, this, &TrayPanel::back);
  connect(sender, &SendView::sent, this, &TrayPanel::on_sent);
  // After a partial send the view does not change; only the pictures are tied to the transfers
  // that did start.
  connect(sender, &SendView::partly_sent, this, &TrayPanel::keep_sent_pictures);
  connect(sender, &SendView::canceled, this, &TrayPanel::back);
  connect(sender, &SendView::add_files_requested, this, &TrayPanel::pick_files);
  connect(sender, &SendView::files_key_pressed, this, &TrayPanel::pick_files);
  connect(home, &MainPanel::files_dropped, this, &TrayPanel::choose_files);

  connect(state, &State::acceptable_count_changed, this, &TrayPanel::update_tray_state);
  connect(state, &State::disconnected_with_notice, this, &TrayPanel::show_offline);
  connect(state, &State::connection_established, this, &TrayPanel::show_online);
  // The panel is the question's parent, so asking again for another transaction finds the open
  // question among the panel's children.
  connect(state, &State::download_directory_missing, this,
          [this](std::uint32_t id) { MissingFolderQuestion::ask(this, state, id); });
  connect(state, &State::running_count_changed, this, &TrayPanel::update_tray_state);
  connect(state, &State::problem_report_finished, this, &TrayPanel::say_report_result);
  update_tray_state();
  connect(NotificationStack::instance(), &NotificationStack::popup_clicked, this,
          [this] { toggle(true); });
  // The shortcuts are connected first, then registered with what is stored
  // (or their defaults): never a one-key text that would take a plain key.
  if (GlobalShortcut* shortcut = state->first_shortcut()) {
    connect(shortcut, &GlobalShortcut::activated, this, &TrayPanel::send_screenshot);
    shortcut->set_enabled(true);
  }
  if (GlobalShortcut* shortcut = state->second_shortcut()) {
    connect(shortcut, &GlobalShortcut::activated, this, &TrayPanel::show_send);
    shortcut->set_enabled(true);
  }
  state->set_first_shortcut(QString());
  state->set_second_shortcut(QString());

  // Popups that arrive while the panel is open go beside it, so that the
  // item a person is looking at stays in sight.
  NotificationStack::instance()->keep_beside(
      this, [this] { return isVisible() ? frameGeometry() : QRect(); });

  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    VIMO_LOG(1, "no system tray: the panel shows as a window");
    NotificationStack::instance()->show_message(text(t::notice_title),
                                                QString::fromUtf8(texts::no_tray), refusal_ms);
    show_home();
  } else {
    // The panel waits beside its icon until a click: the first start says
    // so at once, not only once the panel was found.
    set_view(home, false);
    first_run();
  }
}

TrayPanel::~TrayPanel() {
  // The stack places popups beside this panel at each of its hide and move
  // events, which its base's destructor still sends.
  NotificationStack::forget_owner(this);
  cut_inner_connections(this);
  // icon_menu is a child of this panel and is deleted with it, while the tray icon was passed in
  // from outside; the icon lets go of the menu first.
  tray->system_tray_icon()->setContextMenu(nullptr);
  close_windows();
}

// Run by sign-out and quit before their request signals go out. Each shortcut is cut off from this
// panel as well as disabled, so a late key press cannot open anything during the shutdown.
void TrayPanel::release_shortcuts() {
  VIMO_LOG(2, "letting go of the shortcuts");
  for (GlobalShortcut* shortcut : {state->first_shortcut(), state->second_shortcut()}) {
    if (shortcut == nullptr) continue;
    shortcut->disconnect(this);
    shortcut->set_enabled(false);
  }
}

SettingsWindow* TrayPanel::settings_window() const { return window.data(); }

AboutWindow* TrayPanel::about_window() const { return popup.data(); }

ScreenshotOverlay* TrayPanel::picker() const { return spare.data(); }

// Builds both menus from one set of actions. The quit entry is the same object in both, so it is
// connected once and acts alike from either.
void TrayPanel::build_menus() {
  auto action = [this](const char* label) {
    auto* entry = new QAction(text(label), this);
    return entry;
  };
  QAction* open = action(t::action_open);
  QAction* send_files = action(t::action_send_files);
  QAction* settings_entry = action(t::action_settings);
  QAction* screenshot = action(t::action_screenshot);
  QAction* paste = action(t::action_paste);
  QAction* report = action(t::action_report);
  QAction* about = action(t::action_about);
  QAction* sign_out = action(t::action_sign_out);
  QAction* quit = action(t::action_quit);
  open->setObjectName(QStringLiteral("open"));
  send_files->setObjectName(QStringLiteral("send-files"));
  settings_entry->setObjectName(QStringLiteral("settings"));
  screenshot->setObjectName(QStringLiteral("screenshot"));
  paste->setObjectName(QStringLiteral("paste"));
  report->setObjectName(QStringLiteral("report"));
  about->setObjectName(QStringLiteral("about"));
  sign_out->setObjectName(QStringLiteral("sign-out"));
  quit->setObjectName(QStringLiteral("quit"));

  styles::menu.apply(icon_menu);
  icon_menu->addAction(open);
  icon_menu->addAction(send_files);
  icon_menu->addSeparator();
  icon_menu->addAction(quit);

  menu->setFixedWidth(menu_width);
  menu->addAction(settings_entry);
  menu->addSeparator();
  menu->addAction(screenshot);
  menu->addAction(paste);
  menu->addAction(report);
  menu->addSeparator();
  QAction* version = menu->addAction(QString::fromUtf8(t::version_entry).arg(program_version()));
  version->setEnabled(false);
  version->setFont(styles::small_grey.font);
  menu->addAction(about);
  menu->addAction(sign_out);
  menu->addAction(quit);
  styles::menu.apply(menu);
  // The version line cannot be chosen but is read: it takes the small grey
  // text's colour, not the faint one of a disabled entry.
  QPalette readable = menu->palette();
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    readable.setColor(QPalette::Disabled, role, styles::small_grey.color);
  menu->setPalette(readable);

  // Qt calls the slots of one signal in the order they were connected. The order of these
  // connections is therefore the order of the steps.
  connect(open, &QAction::triggered, this, &TrayPanel::report_event_5);
  connect(open, &QAction::triggered, this, &TrayPanel::show_home);
  connect(send_files, &QAction::triggered, this, &TrayPanel::report_and_pick);
  connect(settings_entry, &QAction::triggered, this, &TrayPanel::open_window);
  connect(screenshot, &QAction::triggered, this, &TrayPanel::send_screenshot);
  connect(paste, &QAction::triggered, this, &TrayPanel::send_pasted_picture);
  connect(report, &QAction::triggered, this, &TrayPanel::ask_text);
  connect(about, &QAction::triggered, this, &TrayPanel::open_popup);
  // Sign-out reports the event, hides the panel and deletes the settings window, releases the
  // shortcuts, and only then emits logout_requested. The receiver thus finds the panel already
  // withdrawn. Quit follows the same order without the report.
  connect(sign_out, &QAction::triggered, this,
          [this] { state->report_usage_event(sign_out_event); });
  connect(sign_out, &QAction::triggered, this, &TrayPanel::dismiss);
  connect(sign_out, &QAction::triggered, this, &TrayPanel::release_shortcuts);
  connect(sign_out, &QAction::triggered, this, &TrayPanel::logout_requested);
  connect(quit, &QAction::triggered, this, &TrayPanel::dismiss);
  connect(quit, &QAction::triggered, this, &TrayPanel::release_shortcuts);
  connect(quit, &QAction::triggered, this, &TrayPanel::quit_requested);
}

// Centres the panel on the icon, then pushes it inside the available area. Take an icon at (1800,
// 0) of 24 by 24, an area at (0, 24) of 1920 by 1056 and a panel of 400 by 600. The centre wants x
// = 1811 - 200 = 1611, but the right edge allows 1919 - 400 = 1519, less edge_gap. The wanted y,
// 11 - 300, is negative, so the top wins with 24 plus edge_gap.
QPoint TrayPanel::placement(const QRect& icon, const QRect& available, const QSize& size) {
  const int cx = (icon.left() + icon.right()) / 2;
  const int cy = (icon.top() + icon.bottom()) / 2;
  // The outer max is applied last, so a panel too large for the area keeps its left and top edges
  // in sight and runs over at the right and bottom.
  const int x =
      std::max(available.left() + edge_gap,
               std::min(cx - size.width() / 2, available.right() - size.width() - edge_gap));
  int y = std::max(available.top() + edge_gap,
                   std::min(cy - size.height() / 2, available.bottom() - size.height() - edge_gap));
  // A tray the available area does not leave out (a dock without a strut):
  // the panel goes beside the icon, below it in the upper half of the
  // area, above it in the lower, so that the icon stays in sight.
  if (QRect(QPoint(x, y), size).intersects(icon)) {
    if (cy < available.center().y())
      y = icon.bottom() + 1 + edge_gap;
    else
      y = std::max(available.top() + edge_gap, icon.top() - size.height() - edge_gap);
  }
  return QPoint(x, y);
}

QRect TrayPanel::icon_area() const {
  QRect icon = tray->system_tray_icon()->geometry();
  if (icon.isValid() && !icon.isEmpty()) return icon;
  // A tray that tells no geometry (StatusNotifier hosts): at the pointer.
  const QPoint pointer = QCursor::pos();
  // One pixel and not an empty rectangle, because QRect::intersects() is false for an empty one
  // and placement() would not move the panel off the pointer.
  return QRect(pointer, QSize(1, 1));
}

// Positions the panel from its present frame size, so callers that change the size must do so
// first. It also runs on each resize of a view, hence the early return when nothing would move.
void TrayPanel::place() {
  const QRect icon = icon_area();
  QScreen* screen = QGuiApplication::screenAt(icon.center());
  // The icon's centre may lie on no screen; the primary one stands in, and with no screen at all
  // the panel stays where it is.
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QPoint target = placement(icon, screen->availableGeometry(), frameGeometry().size());
  if (target == pos()) return;
  VIMO_LOG(4, "moving from (%s, %s) to (%s, %s)", pos().x(), pos().y(), target.x(), target.y());
  move(target);
}

// The first condition that holds decides: offline, then running transfers, then offers waiting,
// then idle. Offline with two transfers running still shows grey. The signal's number is ignored
// and the counts are read from the state, so both count signals can share this slot.
void TrayPanel::update_tray_state(int) {
  if (offline)
    tray->set_state(tray_grey);
  else if (state->running_count() != 0)
    tray->set_state(tray_red_animated);
  else if (state->acceptable_count() != 0)
    // Still: offers that wait for the person cost no frame timer, however
    // long they wait.
    tray->set_state(tray_red);
  else
    tray->set_state(tray_white);
}

void TrayPanel::show_offline(const QString& notice) {
  // The notice appears once for each loss of connection; repeats are dropped until show_online()
  // clears the flag.
  if (offline) return;
  VIMO_LOG(2, "offline: %s", notice.toStdString());
  offline = true;
  update_tray_state();
  notices::show_message(notice, offline_notice_ms);
}

void TrayPanel::show_online() {
  if (!offline) return;
  VIMO_LOG(2, "online again");
  offline = false;
  update_tray_state();
}

// Hides a visible panel unless force is set, otherwise shows it and brings it forward. The result
// is true when the panel is showing afterwards, which tray_activated() uses to report openings
// only.
bool TrayPanel::toggle(bool force) {
  if (isVisible() && !force) {
    hide();
    return false;
  }
  if (current == nullptr) set_view(home, false);
  // The size has to be settled before place(), which works from the frame's size.
  adjustSize();
  place();
  show();
  raise();
  activateWindow();
  if (current) current->setFocus(Qt::ActiveWindowFocusReason);
  return true;
}

void TrayPanel::dismiss() {
  hide();
  // The settings window is a child of the panel but a window of its own, so it is deleted here and
  // does not wait for the panel's end. Deleting a null pointer does nothing.
  delete window.data();
}

void TrayPanel::show_main_menu() {
  menu->adjustSize();
  // The menu hangs from the button that opens it, its left edge on the
  // button's; Qt keeps it on the screen.
  const IconButton* button = home->header()->settings_button();
  menu->popup(button->mapToGlobal(QPoint(0, button->height() + menu_gap)));
}

void TrayPanel::open_page_a() { state->open_web_page(QString()); }

void TrayPanel::open_page_b() { state->open_web_page(help_page); }

void TrayPanel::open_window() {
  VIMO_LOG(2, "settings window");
  // One window at a time: a shown one comes forward; a closed one (it
  // only hid) is replaced, so its pages show what is true now.
  if (window && window->isVisible()) {
    window->raise();
    window->activateWindow();
    return;
  }
  delete window.data();
  window = new SettingsWindow(state, this);
  window->setModal(true);
  // Where a person looks: the middle of the screen the panel is on, never
  // under the tray the panel hangs from.
  window->adjustSize();
  centre_in_available_area(window, frameGeometry().center());
  window->show();
  window->raise();
  window->activateWindow();
}

void TrayPanel::open_popup() {
  // The about window is built anew at each request. It has no parent, so close_windows() has to
  // delete the last one.
  delete popup.data();
  popup = new AboutWindow(state);
  connect(popup.data(), &AboutWindow::web_page_requested, this, &TrayPanel::open_page_a);
  popup->show();
  popup->raise();
}

void TrayPanel::ask_text() {
  if (asking) {
    asking->raise();
    asking->activateWindow();
    return;
  }
  asking = open_text_dialog(this, text(t::report_title), text(t::report_label),
                            QString::fromUtf8(t::report_preset),
                            [this](const QString& what) { send_report(what); });
}

void TrayPanel::send_report(const QString& what) {
  VIMO_LOG(2, "problem report");
  // The person hears of the report once the engine says how it went.
  const std::int32_t code = engine::api::report_upload(
      state->engine(), what.toStdString(), engine::api::self_record(state->engine()), {});
  // A failure code here means the upload did not start, so the person is told at once. Otherwise
  // problem_report_finished brings the result to say_report_result() later.
  if (!engine::api::succeeded(code)) say_report_result(false, QString());
}

// A failure without a reason gets its own plain sentence, so that no text with an empty place for
// the reason is shown.
void TrayPanel::say_report_result(bool sent, const QString& reason) {
  const QString said = sent               ? text(t::report_sent)
                       : reason.isEmpty() ? text(t::report_not_sent_plain)
                                          : text(t::report_not_sent).arg(in_notice(reason));
  if (sent)
    NotificationStack::instance()->show_message(text(t::notice_title), said);
  else
    NotificationStack::instance()->show_message(text(t::notice_title), said, refusal_ms);
}

// Makes view the current one; with show_it the window comes forward too, otherwise it stays as it
// is, shown or hidden. The previous view is hidden before the sizes are adjusted, so the window
// fits only the new one. Naming the view that is already current drops nothing, which lets a
// second file or picture join a send being prepared.
void TrayPanel::set_view(QWidget* view, bool show_it) {
  if (view != current) {
    QWidget* previous = current;
    current = view;
    if (previous) previous->hide();
    // A send view that goes away took its pictures with it, unless sent,
    // and its choice, even while the window was out of sight.
    if (previous == sender) {
      // Pictures already recorded by keep_sent_pictures() have ids and survive this call; those
      // without any are deleted. Recording must therefore come before the switch away from the
      // send view.
      picture_store->drop_unsent();
      sender->reset();
    }
  }
  if (show_it) {
    current->show();
    toggle(true);
  } else {
    current->show();
  }
  views->adjustSize();
  adjustSize();
  updateGeometry();
  if (isVisible()) place();
}

void TrayPanel::show_home() { set_view(home, true); }

void TrayPanel::reset_home() { set_view(home, false); }

void TrayPanel::show_send() {
  set_view(sender, true);
  // The send view opens on the kind of the home page: 0 sends a transfer, 1 makes a link. This
  // also applies when the send view was showing already, so a caller that needs a certain page
  // sets it afterwards.
  sender->set(home->get());
}

void TrayPanel::choose_files(const QList<QByteArray>& paths) {
  show_send();
  sender->files()->add_paths(paths);
}

void TrayPanel::add_file(const QByteArray& path) { sender->files()->add_file(path); }

// The picture has to be a file before it can join the list of paths. picked chooses the area
// picker's naming over the one for copied pictures. When writing fails, a notice tells why and the
// view stays as it was.
void TrayPanel::send_picture(const QPixmap& picture, bool picked) {
  try {
    QByteArray path = picked ? picture_store->write_picked(picture) : picture_store->write(picture);
    VIMO_LOG(2, "picture to send: %s", path.toStdString());
    choose_files({path});
  } catch (const PictureError& error) {
    VIMO_ERROR("%s", error.what());
    NotificationStack::instance()->show_message(
        text(t::notice_title),
        text(t::picture_not_written).arg(in_notice(QString::fromUtf8(error.what()))), refusal_ms);
  }
}

void TrayPanel::send_screenshot() {
  VIMO_LOG(2, "screenshot");
  QString why;
  if (!platform::screen_capture_available(&why)) {
    VIMO_LOG(1, "no picture of the screen here");
    NotificationStack::instance()->show_message(text(t::notice_title), why, refusal_ms);
    return;
  }
  // One picker at a time; the panel keeps out of the picture.
  if (spare) {
    spare->raise();
    spare->activateWindow();
    return;
  }
  // Hidden before the overlay is made, so that the panel is not in the picture.
  hide();
  spare = new ScreenshotOverlay;
  spare->setAttribute(Qt::WA_DeleteOnClose);
  connect(spare.data(), &ScreenshotOverlay::captured, this, &TrayPanel::on_captured);
}

void TrayPanel::on_captured() {
  if (!spare) return;
  // The picture is copied out first, because close() deletes the overlay through WA_DeleteOnClose.
  // Clearing the pointer lets a new picker open even if the old one is not yet gone.
  const QPixmap picture = spare->result;
  spare->close();
  spare = nullptr;
  // A null picture means there is nothing to send, and the panel stays hidden.
  if (!picture.isNull()) send_picture(picture, true);
}

void TrayPanel::send_pasted_picture() {
  const QPixmap picture = QApplication::clipboard()->pixmap();
  if (picture.isNull()) {
    NotificationStack::instance()->show_message(text(t::notice_title), text(t::no_pasted_picture));
    return;
  }
  send_picture(picture);
}

void TrayPanel::pick_files() {
  // One file dialog at a time: a second request brings the open one forward.
  if (picking) {
    picking->raise();
    picking->activateWindow();
    return;
  }
  // The dialog opens where the last files came from, at first in the home
  // folder: never wherever the program happened to be started.
  if (pick_folder.isEmpty() || !QFileInfo(pick_folder).isDir()) pick_folder = QDir::homePath();
  FileQuestion question;
  question.caption = text(t::pick_caption);
  question.folder = pick_folder;
  question.mode = QFileDialog::ExistingFiles;
  picking =
      open_file_dialog(this, question, [this](const QStringList& names) { take_picked(names); });
}

void TrayPanel::take_picked(const QStringList& names) {
  pick_folder = QFileInfo(names.first()).absolutePath();
  QList<QByteArray> paths;
  QStringList refused;
  // Refused files do not hold back the others: with three names and one missing, two are added and
  // one notice explains the third.
  for (const QString& name : names) {
    PathCheck check = check_path(name);
    if (check == PathCheck::ok)
      paths.append(QFile::encodeName(name));
    else
      refused.append(refusal_text(check, QFile::encodeName(name)));
  }
  if (!refused.isEmpty())
    NotificationStack::instance()->show_message(text(t::notice_title),
                                                refused.join(QLatin1Char('\n')), refusal_ms);
  for (const QByteArray& path : paths) add_file(path);
  // Back to the send view as it was: its page and its chosen people stay.
  if (names.isEmpty()) return;
  if (current == sender)
    toggle(true);
  else
    show_send();
}

void TrayPanel::report_and_pick() {
  state->report_usage_event(pick_event);
  pick_files();
}

void TrayPanel::back() { set_view(home, true); }

void TrayPanel::report_event_5() {
  state->report_usage_event(menu_event);
  toggle(true);
}

// Also calls toggle(true), so after the showing toggle in tray_activated() the panel stays open
// and is not switched off again.
void TrayPanel::report_event_6() {
  state->report_usage_event(open_event);
  toggle(true);
}

void TrayPanel::report_event_7() {
  state->report_usage_event(sign_out_event);
  toggle(true);
}

void TrayPanel::tray_activated(QSystemTrayIcon::ActivationReason reason) {
  VIMO_LOG(2, "tray icon activated (%s)", static_cast<int>(reason));
  switch (reason) {
    case QSystemTrayIcon::Unknown:
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::MiddleClick:
      // Only a click that opened the panel counts as an opening; the click that hides it gets
      // false and reports nothing.
      if (toggle(false)) report_event_6();
      break;
    // A context click is left to icon_menu, which is set as the icon's context menu.
    case QSystemTrayIcon::Context:
    case QSystemTrayIcon::DoubleClick:
      break;
  }
}

// Returns the paths that can be sent, in their order, and puts all refusals into a single notice
// with one line each. The result may be empty, so the callers test for that before they change the
// view.
QList<QByteArray> TrayPanel::checked(const QList<QByteArray>& paths) {
  QList<QByteArray> taken;
  QStringList refused;
  for (const QByteArray& path : paths) {
    PathCheck check = check_path(path);
    if (check == PathCheck::ok)
      taken.append(path);
    else
      refused.append(refusal_text(check, path));
  }
  if (!refused.isEmpty()) {
    VIMO_WARNING("%s handed-over paths refused", refused.size());
    NotificationStack::instance()->show_message(text(t::notice_title),
                                                refused.join(QLatin1Char('\n')), refusal_ms);
  }
  return taken;
}

void TrayPanel::add_files(const QList<QByteArray>& paths) {
  VIMO_LOG(2, "%s files handed over", paths.size());
  QList<QByteArray> taken = checked(paths);
  if (taken.isEmpty()) return;
  choose_files(taken);
  // show_send() took over the home view's page, which may be the links; files handed over this way
  // go out as a transfer, so page 0 is set after it.
  sender->set(0);
}

void TrayPanel::link_files(const QList<QByteArray>& paths) {
  VIMO_LOG(2, "%s files handed over for a link", paths.size());
  QList<QByteArray> taken = checked(paths);
  if (taken.isEmpty()) return;
  show_send();
  sender->set(1);
  // Cleared first, since the view may still hold a choice of the user's, which would otherwise go
  // into this link.
  sender->files()->clear();
  sender->files()->add_paths(taken);
  sender->submit(false);
}

// Takes a new updater, or null to remove the menu entry. The old one is disconnected first;
// otherwise its signals would go on changing the entry.
void TrayPanel::set_updater(Updater* checker) {
  if (updater) updater->disconnect(this);
  updater = checker;
  if (!updater) {
    delete update_action;
    update_action = nullptr;
    return;
  }
  // The entry is made once and kept when another updater replaces the first, so the menu does not
  // gain a second one.
  if (update_action == nullptr) {
    menu->addSeparator();
    update_action = menu->addAction(QString());
    update_action->setObjectName(QStringLiteral("update"));
    connect(update_action, &QAction::triggered, this, &TrayPanel::ask_updater);
  }
  connect(updater.data(), &Updater::download_started, this, [this](bool, const QString& version) {
    update_version = version;
    update_percent = 0;
    show_update_state();
  });
  connect(updater.data(), &Updater::progress, this, [this](qint64 done, qint64 total) {
    // 512 of 2048 bytes give 25; an unknown total of 0 gives 0 and avoids the division. The entry
    // is rewritten only when the whole percentage changes, not for every piece that arrives.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    if (percent == update_percent) return;
    update_percent = percent;
    show_update_state();
  });
  connect(updater.data(), &Updater::installer_ready, this, &TrayPanel::offer_update);
  connect(updater.data(), &Updater::checked, this, [this] {
    // -1 stands for no download under way, so show_update_state() does not show a percentage.
    update_percent = -1;
    show_update_state();
  });
  show_update_state();
}

void TrayPanel::offer_update() {
  VIMO_LOG(2, "an update is ready");
  update_percent = -1;
  show_update_state();
  // Each version is offered in a popup once: when the same one is reported ready again, only the
  // menu entry is refreshed.
  if (!updater || !updater->ready() || updater->offered_version() == offered_version) return;
  offered_version = updater->offered_version();
  connect(show_update_offer(*updater), &Popup::clicked, this, &TrayPanel::ask_updater);
}

void TrayPanel::ask_updater() {
  VIMO_LOG(2, "the update asked for");
  if (updater) updater->update_now();
}

// A ready update comes first, then a running download, then the plain check. The downloading text
// needs both a percentage of at least 0 and a busy updater, so a leftover number alone does not
// show as progress.
void TrayPanel::show_update_state() {
  if (update_action == nullptr || !updater) return;
  const QString number = updater->offered_version();
  if (updater->ready())
    update_action->setText(text(t::action_update_install).arg(number));
  else if (update_percent >= 0 && updater->busy())
    update_action->setText(text(t::action_update_downloading)
                               .arg(update_version.isEmpty() ? number : update_version)
                               .arg(update_percent));
  else
    update_action->setText(text(t::action_update_check));
}

// Hands over every path of the send; the store picks out the pictures it wrote itself and ignores
// the rest.
void TrayPanel::keep_sent_pictures() {
  // The pictures stay while the started transfers may read them.
  picture_store->sent(sender->files()->paths(), sender->started());
}

void TrayPanel::on_sent() {
  // Must run before set_view(), which deletes unsent pictures and resets the send view whose paths
  // and ids are read here.
  keep_sent_pictures();
  // Back to the list that holds what was just sent: a transfer or a link.
  home->set(sender->get() == 1 ? 1 : 0);
  set_view(home, true);
}

// The about window and the picker are made without a parent, so nothing else deletes them when the
// panel goes.
void TrayPanel::close_windows() {
  delete window.data();
  delete popup.data();
  delete spare.data();
}

// Handles two keys of the home view: Escape hides the panel and S opens the send view. Returning
// true stops the key there; the others, such as Left and Right, go on to MainPanel.
bool TrayPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == home && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      toggle(false);
      return true;
    }
    if (key->key() == Qt::Key_S) {
      show_send();
      return true;
    }
  }
  return RoundWindow::eventFilter(watched, event);
}

void TrayPanel::changeEvent(QEvent* event) {
  RoundWindow::changeEvent(event);
  // Acts only when the window has lost activation, not when it gains it. Without a tray the panel
  // must not hide itself, as no icon could bring it back.
  if (event->type() != QEvent::ActivationChange || isActiveWindow()) return;
  // The panel stays while the user works in the send view, a dialog of
  // its own or its menu.
  if (current == sender || QApplication::activeModalWidget() != nullptr || menu->isVisible() ||
      !QSystemTrayIcon::isSystemTrayAvailable())
    return;
  VIMO_LOG(3, "another window became active: hiding");
  hide();
}

void TrayPanel::showEvent(QShowEvent* event) {
  RoundWindow::showEvent(event);
  // The stack asks the panel for its frame, which is empty while it is hidden, so popups have to
  // be laid out again at each show and hide.
  NotificationStack::instance()->relayout();
  if (!first_shown) {
    // Set before the call, so that first_run() is started from here once only.
    first_shown = true;
    first_run();
  }
}

void TrayPanel::hideEvent(QHideEvent* event) {
  RoundWindow::hideEvent(event);
  NotificationStack::instance()->relayout();
}

// Called both from the constructor and at the first show; the stored key makes the second call
// return early. It is set before the message goes out, so the notice appears once across all
// starts that share these settings.
void TrayPanel::first_run() {
  SettingsGroup group = settings()[keys::tray_group];
  VIMO_LOG(1, "first run: %s", group.exists(keys::first_run_notice) ? "seen" : "new");
  if (group.exists(keys::first_run_notice)) return;
  group.set(keys::first_run_notice, QStringLiteral("1"));
  NotificationStack::instance()->show_message(text(t::first_run_title), text(t::first_run_text));
}

}  // namespace vorn
