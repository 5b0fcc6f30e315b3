#pragma once
// The tray panel: the client's window in the notification area.
#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include "vorn-gui-qt/toolkit/windows/round_window.hh"

class QAction;
class QDialog;
class QMenu;
class QVBoxLayout;

namespace vorn {

class AboutWindow;
class MainPanel;
class PictureStore;
class ScreenshotOverlay;
class SendView;
class SettingsWindow;
class State;
class TrayIcon;
class Updater;

/// TrayPanel is the client's surface in the notification area: a
/// frameless, always-on-top rounded window next to the tray icon that
/// shows the main panel (transfers and links) or the send view, the main
/// menu opened from the main panel's header, and the tray icon's own menu.
/// It keeps the tray icon's look in step with the transfers, takes files
/// to send (from the file dialog, the file manager's hand-over, a part of
/// the screen or a copied picture), opens the settings and about windows,
/// and relays sign-out, quit and the update's install to the application.
///
/// Without a tray host it shows as a normal window and says why. It hides
/// when another window becomes active while it shows the main panel.
/// Interface thread only.
class TrayPanel : public RoundWindow {
  Q_OBJECT

 public:
  static constexpr int corner_radius = 5;
  static constexpr int shadow_width = 3;
  /// The panel keeps this far inside the screen's available area.
  static constexpr int edge_gap = 5;
  static constexpr int menu_width = 210;
  /// The main menu's top stays this far under its button.
  static constexpr int menu_gap = 2;
  static constexpr int refusal_ms = 8000;
  /// How long the notice of a lost connection shows.
  static constexpr int offline_notice_ms = 5000;
  /// Interface events the panel reports.
  static constexpr int pick_event = 2;
  static constexpr int menu_event = 5;
  static constexpr int open_event = 6;
  static constexpr int sign_out_event = 7;

  TrayPanel(State* state, TrayIcon* tray_icon);
  ~TrayPanel() override;

  /// Where a panel of `size` goes for a tray icon at `icon` on a screen
  /// whose available area is `available`: centred on the icon, kept
  /// `edge_gap` pixels inside the area (the top-left bound wins), and moved
  /// below or above the icon where it would cover it.
  static QPoint placement(const QRect& icon, const QRect& available, const QSize& size);

  MainPanel* home_view() const { return home; }
  SendView* send_view() const { return sender; }
  QWidget* current_view() const { return current; }
  QMenu* main_menu() const { return menu; }
  QMenu* tray_menu() const { return icon_menu; }
  PictureStore& pictures() const { return *picture_store; }
  SettingsWindow* settings_window() const;
  AboutWindow* about_window() const;
  ScreenshotOverlay* picker() const;
  /// Closes the windows the panel opened.
  void close_windows();
  /// The update checker whose state the main menu's update entry shows
  /// and whose `update_now` it calls; null (the default): no entry.
  void set_updater(Updater* updater);
  QAction* update_entry() const { return update_action; }

 Q_SIGNALS:
  void logout_requested();
  void quit_requested();

 public Q_SLOTS:
  /// Sets the tray look from the hub's counters (the count is ignored),
  /// or the offline look while the engine tries to reach the service.
  void update_tray_state(int count = 0);
  /// The engine lost the service and retries: the person stays signed in,
  /// the tray turns offline and the notice shows once per loss.
  void show_offline(const QString& notice);
  /// The engine reached the service again.
  void show_online();
  /// Shows the panel when hidden or `force`d, else hides it; whether it
  /// shows now.
  bool toggle(bool force = false);
  void dismiss();
  /// Opens the main menu under the main panel's menu button.
  void show_main_menu();
  /// Moves the panel next to the tray icon.
  void place();
  /// The account's page and the help page on the web.
  void open_page_a();
  void open_page_b();
  /// The settings window, modal; one at a time (a shown one is raised).
  void open_window();
  /// The about window (a new one each time).
  void open_popup();
  /// Asks what went wrong and sends a problem report with it (the
  /// question is window-modal and answers once the person confirms).
  void ask_text();
  /// Tells whether the problem report was sent (else why not).
  void say_report_result(bool sent, const QString& reason);
  void set_view(QWidget* view, bool show);
  void show_home();
  void reset_home();
  void show_send();
  /// Adds the paths to the send view and shows it.
  void choose_files(const QList<QByteArray>& paths);
  void add_file(const QByteArray& path);
  /// Writes the picture as a private file and adds it to the send view;
  /// `picked`: the area picker's (named as it names them).
  void send_picture(const QPixmap& picture, bool picked = false);
  /// Opens the area picker (or says why this desktop has none); its
  /// picture goes to the send view.
  void send_screenshot();
  void send_pasted_picture();
  void pick_files();
  void report_and_pick();
  void back();
  void report_event_5();
  void report_event_6();
  void report_event_7();
  void tray_activated(QSystemTrayIcon::ActivationReason reason);
  /// Files handed over by the file manager or a later start: each must be
  /// an absolute path of a file or folder; the others are refused with a
  /// message naming them. `add_files` shows them in the send view's
  /// People page (whichever tab the panel was on: the file manager's send
  /// entry sends to people), `link_files` makes a link of them at once.
  void add_files(const QList<QByteArray>& paths);
  void link_files(const QList<QByteArray>& paths);
  /// Offers the verified update the updater holds, once per version: a
  /// notice whose click installs it, and the update entry ("Install
  /// Tolvane X"). Nothing is installed until the person chooses to.
  void offer_update();
  /// The person's choice, from the update entry or the offer's notice: the
  /// updater installs a waiting update, or else looks for one with its
  /// dialog shown.
  void ask_updater();
  /// Brings the update entry in step with the updater.
  void show_update_state();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void build_menus();
  void first_run();
  void on_sent();
  void keep_sent_pictures();
  void on_captured();
  /// Lets go of the global shortcuts (sign-out, quit).
  void release_shortcuts();
  QList<QByteArray> checked(const QList<QByteArray>& paths);
  QRect icon_area() const;
  /// The files the person chose in the file dialog go to the send view.
  void take_picked(const QStringList& names);
  /// Sends a problem report with what the person wrote.
  void send_report(const QString& what);

  State* state;
  TrayIcon* tray;
  QWidget* views;
  QVBoxLayout* views_layout;
  MainPanel* home;
  SendView* sender;
  QWidget* current = nullptr;
  QMenu* menu;
  QMenu* icon_menu;
  QAction* update_action = nullptr;
  QPointer<Updater> updater;
  /// The update's download so far, in percent (-1: not downloading).
  int update_percent = -1;
  QString update_version;
  /// The version the panel offered last (told once).
  QString offered_version;
  std::unique_ptr<PictureStore> picture_store;
  QPointer<SettingsWindow> window;
  QPointer<AboutWindow> popup;
  QPointer<ScreenshotOverlay> spare;
  /// The report's question and the file dialog while they are open: one
  /// of each at a time; they are the panel's and go with it.
  QPointer<QDialog> asking;
  QPointer<QDialog> picking;
  /// Where the file dialog opens: the folder of the files last chosen.
  QString pick_folder;
  bool first_shown = false;
  /// Between a lost connection and the next one.
  bool offline = false;
};

}  // namespace vorn
