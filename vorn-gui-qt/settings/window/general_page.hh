#pragma once
// settings/window/: the settings window, its general, profile and shortcut pages and fields.
//
// The settings window's first page: start at login, the download folder,
// this device's name, the web page and the introduction.
#include <QString>
#include <QWidget>

#include "vorn-gui-qt/platform/autostart.hh"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace vorn {

class State;

/// GeneralPage lets the user start the client at login (an XDG autostart
/// entry, read back from the file, so the box shows what the desktop will
/// do), choose the download folder, rename this device, open the
/// account's web page and see the introduction again.
///
/// The rename runs on a worker thread owned by the hub: closing the window
/// meanwhile neither stops it nor loses its result. A rename the engine
/// refuses puts the accepted name back in the field and says why.
///
/// Interface thread only.
class GeneralPage : public QWidget {
  Q_OBJECT

 public:
  /// The page for the hub's account, with the autostart entry `autostart`.
  GeneralPage(State* state, QWidget* parent,
              platform::AutostartEntry autostart = platform::AutostartEntry());

  QLabel* directory_label() const { return directory; }
  QCheckBox* start_at_login_box() const { return start_at_login; }
  QLineEdit* device_name_field() const { return device_name; }
  QLabel* introduction_label() const { return introduction; }
  QLabel* message_label() const { return message; }
  /// The name this device has at the service, as far as the page knows.
  const QString& accepted_device_name() const { return accepted_name; }

  /// Makes `path` the download folder (what the folder dialog's answer
  /// does): the hub stores it when the engine takes it, the page shows
  /// what the hub has then.
  void apply_download_directory(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private Q_SLOTS:
  void start_at_login_changed(int state);
  void choose_download_directory();
  void device_name_edited();
  void show_introduction();

 private:
  void display_directory(const QString& path);
  void show_start_at_login();
  void rename_finished(unsigned serial, const QString& name, int status);

  State* state;
  platform::AutostartEntry autostart;
  QLabel* directory;
  QCheckBox* start_at_login;
  QLineEdit* device_name;
  QLabel* introduction;
  QLabel* message;
  QString accepted_name;
  // The last rename started: an older one's answer restores nothing.
  unsigned rename_serial = 0;
};

}  // namespace vorn
