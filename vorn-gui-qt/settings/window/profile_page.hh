#pragma once
// The settings window's second page: the signed-in user's picture, name,
// handle and password.
#include <cstdint>
#include <string>

#include <QFutureWatcher>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "vorn-gui-qt/settings/chosen_picture.hh"
#include "vorn-gui-qt/settings/window/password_dialog.hh"

class QLabel;
class QLineEdit;

namespace engine {
class Engine;
}

namespace vorn {

class RoundPicture;
class State;

/// ProfilePage shows the signed-in user's picture, full name, handle and
/// address, and lets the user change the first three and the password.
///
/// Name and handle changes run on worker threads owned by the hub, so
/// closing the window meanwhile neither stops them nor loses the result:
/// the user's model takes an accepted change even after the page is gone.
/// A change the engine refuses puts the old text back and says why; an
/// empty name or handle and a file that is no picture are refused on the
/// page and never sent. The password change blocks the window while the
/// engine works.
///
/// Interface thread only.
class ProfilePage : public QWidget {
  Q_OBJECT

 public:
  ProfilePage(State* state, QWidget* parent);
  ~ProfilePage() override;

  RoundPicture* avatar_picture() const { return avatar; }
  QLineEdit* fullname_field() const { return fullname; }
  QLineEdit* handle_field() const { return handle; }
  QLabel* message_label() const { return message; }
  /// The password dialog open now; null when none.
  PasswordDialog* password_window() const { return password_dialog; }

  /// Takes the picture in the file at `path` as the user's picture (what
  /// the file dialog's answer does): read and decoded on the pool, then
  /// uploaded on a worker; returns at once.
  void apply_picture_file(const QString& path);

 public Q_SLOTS:
  void refresh_avatar();
  void fullname_edited();
  void handle_edited();
  void choose_avatar();
  void change_password();
  void submit_password();

 private:
  /// The service's answer to the password change.
  void password_submitted(int status);
  /// The chosen file at `path` was read.
  void picture_read_finished(const QString& path, const ChosenPicture& chosen);
  // What differs between the name and the handle.
  struct Field {
    QLineEdit* edit;
    QString (*current)(State*);
    std::int32_t (*send)(engine::Engine*, const std::string&);
    void (*take)(State*, const QString&);
    const char* empty_text;
    const char* refused_text;
  };
  void edited(const Field& field);
  void change_finished(const Field& field, const QString& text, int status);
  bool signed_in() const;

  State* state;
  RoundPicture* avatar;
  QLineEdit* fullname;
  QLineEdit* handle;
  QLabel* message;
  QPointer<PasswordDialog> password_dialog;
  /// The read of the picture chosen last, while it runs.
  QPointer<QFutureWatcher<ChosenPicture>> picture_read;
  /// A password change waits for the service's answer.
  bool password_pending = false;
  Field name_entry;
  Field handle_entry;
};

}  // namespace vorn
