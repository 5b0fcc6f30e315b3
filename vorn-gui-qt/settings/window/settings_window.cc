#include "vorn-gui-qt/settings/window/settings_window.hh"

#include <QHBoxLayout>
#include <QPainter>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/settings/texts.hh"
#include "vorn-gui-qt/settings/window/general_page.hh"
#include "vorn-gui-qt/settings/window/profile_page.hh"
#include "vorn-gui-qt/settings/window/settings_widgets.hh"
#include "vorn-gui-qt/settings/window/shortcuts_page.hh"

VIMO_LOG_COMPONENT("vorn.SettingsWindow");

namespace vorn {

SettingsTabBar::SettingsTabBar(QWidget* parent) : QTabBar(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setFixedHeight(settings_header_height);
  setDrawBase(false);
  setFocusPolicy(Qt::NoFocus);
}

SettingsTabWidget::SettingsTabWidget(QWidget* parent) : QTabWidget(parent) {
  setTabBar(new SettingsTabBar(this));
}

void SettingsTabWidget::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.setPen(settings_header_colour);
    painter.setBrush(settings_header_colour);
    painter.drawRect(rect());
  }
  QTabWidget::paintEvent(event);
}

SettingsWindow::SettingsWindow(State* state, QWidget* parent)
    : QDialog(parent), state(state), tabs(new SettingsTabWidget(this)) {
  VIMO_LOG(3, "opening the settings");
  setWindowTitle(tr(settings_texts::window_title));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tabs, 0);
  tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  general = new GeneralPage(state, this);
  profile = new ProfilePage(state, this);
  shortcuts = new ShortcutsPage(state, this);
  tabs->addTab(general, tr(settings_texts::general_tab));
  tabs->addTab(profile, tr(settings_texts::profile_tab));
  tabs->addTab(shortcuts, tr(settings_texts::shortcuts_tab));
  tabs->setStyleSheet(settings_tab_style());
}

}  // namespace vorn
