#pragma once
// The tray panel. This is the least panel the application needs to run: the
// tray icon's menu, the tray look that follows the hub's counters, and a
// small window; the home and send views and the main menu are the panels'
// own work.
#include <QStringList>
#include <QWidget>

class QLabel;
class QMenu;

namespace vorn {

class State;
class TrayIcon;

/// TrayPanel is the client's surface in the notification area: the icon's
/// menu and the panel it opens. Without a tray host it shows itself as a
/// normal window and says why.
class TrayPanel : public QWidget {
  Q_OBJECT

 public:
  TrayPanel(State* state, TrayIcon* tray_icon);
  ~TrayPanel() override;

  /// Closes the windows the panel opened.
  void close_windows();
  /// The files of the last add or link request.
  const QStringList& files() const { return files_; }

 public Q_SLOTS:
  /// Sets the tray look from the hub's counters (the count is ignored).
  void update_tray_state(int count = 0);
  void toggle();
  void add_files(const QStringList& paths);
  void link_files(const QStringList& paths);

 Q_SIGNALS:
  void logout_requested();
  void quit_requested();

 private:
  State* state_;
  TrayIcon* tray_icon_;
  QMenu* menu_;
  QLabel* status_;
  QStringList files_;
};

}  // namespace vorn
