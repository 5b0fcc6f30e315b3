/*
 * Builds the panel's window, gives the tray icon its menu and click handling, and turns the hub's
 * two counters into the icon's look. Sign-out and quit leave as signals, while the other menu
 * entry and the icon's clicks end in toggle. Handed-over paths replace the stored list and the
 * status text, then show the window.
 */
#include "vorn-gui-qt/panels/tray_panel.hh"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include "vimo/log.hh"
#include "vorn-gui-qt/app/texts.hh"
#include "vorn-gui-qt/app/tray_icon.hh"
#include "vorn-gui-qt/hub/state.hh"
#include "vorn-gui-qt/toolkit/gradient_bar.hh"
#include "vorn-gui-qt/toolkit/styles.hh"

VIMO_LOG_COMPONENT("vorn.TrayPanel");

namespace vorn {

TrayPanel::TrayPanel(State* state, TrayIcon* tray_icon)
    : QWidget(nullptr, Qt::Window),
      state_(state),
      tray_icon_(tray_icon),
      menu_(new QMenu(this)),
      status_(new QLabel(this)) {
  VIMO_LOG(2, "tray panel");
  setWindowTitle(tr("Tolvane"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 12);
  auto* bar = new GradientBar(this);
  auto* title = new QLabel(tr("Tolvane"), bar);
  styles::inverse.apply(title);
  bar->bar_layout()->addWidget(title);
  layout->addWidget(bar);
  status_->setWordWrap(true);
  status_->setContentsMargins(12, 0, 12, 0);
  styles::row_text.apply(status_);
  status_->setText(tr("Signed in. Tolvane is ready."));
  layout->addWidget(status_);
  setFixedWidth(320);

  menu_->addAction(tr("Open Tolvane"), this, &TrayPanel::toggle);
  menu_->addAction(tr("Sign out"), this, &TrayPanel::logout_requested);
  menu_->addSeparator();
  menu_->addAction(tr("Quit Tolvane"), this, &TrayPanel::quit_requested);
  tray_icon_->system_tray_icon()->setContextMenu(menu_);
  // The context-menu reason is not handled here, so opening the menu does not also toggle the
  // panel.
  connect(tray_icon_->system_tray_icon(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::MiddleClick)
              toggle();
          });
  connect(state_, &State::acceptable_count_changed, this, &TrayPanel::update_tray_state);
  connect(state_, &State::running_count_changed, this, &TrayPanel::update_tray_state);
  // The signals report changes only, so this first call picks up counts that already stand.
  update_tray_state();

  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    VIMO_LOG(1, "no system tray: the panel shows as a window");
    status_->setText(QString::fromUtf8(texts::no_tray));
    show();
  }
}

// The menu is the panel's child and dies after this body, so the icon lets go of it first. The
// tray icon must outlive the panel.
TrayPanel::~TrayPanel() { tray_icon_->system_tray_icon()->setContextMenu(nullptr); }

void TrayPanel::close_windows() {}

// Acceptable transfers win over running ones: with 1 acceptable and 3 running, the icon is the
// animated red.
void TrayPanel::update_tray_state(int) {
  if (state_->acceptable_count() != 0)
    tray_icon_->set_state(tray_red_animated);
  else if (state_->running_count() != 0)
    tray_icon_->set_state(tray_red);
  else
    tray_icon_->set_state(tray_white);
}

void TrayPanel::toggle() {
  // Without a tray there is no icon to bring the panel back, so a visible one is raised instead of
  // hidden.
  if (isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) {
    hide();
    return;
  }
  show();
  raise();
  activateWindow();
}

// An empty list gives "0 files to send." and still shows the panel.
void TrayPanel::add_files(const QStringList& paths) {
  VIMO_LOG(2, "%s files to send", paths.size());
  files_ = paths;
  status_->setText(paths.size() == 1 ? tr("1 file to send.")
                                     : tr("%1 files to send.").arg(paths.size()));
  show();
}

// Shares files_ with add_files, so the later call of the two wins.
void TrayPanel::link_files(const QStringList& paths) {
  VIMO_LOG(2, "%s files to share as a link", paths.size());
  files_ = paths;
  status_->setText(paths.size() == 1 ? tr("1 file to share as a link.")
                                     : tr("%1 files to share as a link.").arg(paths.size()));
  show();
}

}  // namespace vorn
