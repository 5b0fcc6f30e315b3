#pragma once
// The settings window.
#include <QDialog>
#include <QTabBar>
#include <QTabWidget>

namespace vorn {

class GeneralPage;
class ProfilePage;
class ShortcutsPage;
class State;

/// SettingsTabBar is the settings window's tab strip: a band 100 pixels
/// high across the window.
class SettingsTabBar : public QTabBar {
 public:
  explicit SettingsTabBar(QWidget* parent);
};

/// SettingsTabWidget holds the pages under a header band in the window's
/// colour, which it paints behind the tabs itself.
class SettingsTabWidget : public QTabWidget {
 public:
  explicit SettingsTabWidget(QWidget* parent);
  using QTabWidget::tabBar;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

/// SettingsWindow is the dialog in which the user adjusts the client: the
/// general, profile and shortcut pages as tabs under a coloured header.
/// Closing it (its close button or Esc) only hides it; whoever opened it
/// deletes it, at the latest with its parent.
///
///     auto* window = new vorn::SettingsWindow(hub, tray_panel);
///     window->show();
///
/// Interface thread only; the hub outlives the window.
class SettingsWindow : public QDialog {
  Q_OBJECT

 public:
  SettingsWindow(State* state, QWidget* parent);

  SettingsTabWidget* tab_widget() const { return tabs; }
  GeneralPage* general_page() const { return general; }
  ProfilePage* profile_page() const { return profile; }
  ShortcutsPage* shortcuts_page() const { return shortcuts; }

 private:
  State* state;
  SettingsTabWidget* tabs;
  GeneralPage* general;
  ProfilePage* profile;
  ShortcutsPage* shortcuts;
};

}  // namespace vorn
