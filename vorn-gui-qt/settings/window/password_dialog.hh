#pragma once
// The dialog in which the user changes the account's password.
#include <QDialog>

class QLabel;
class QLineEdit;

namespace vorn {

class SettingsButton;

/// PasswordDialog asks for the current and the new password; the profile
/// page reads them and shows the engine's answer in its message line. Both
/// fields are emptied whenever the dialog hides (after a change, on Esc or
/// close), so no password waits in a hidden dialog.
class PasswordDialog : public QDialog {
 public:
  explicit PasswordDialog(QWidget* parent);

  QLabel* message_label() const { return message; }
  QLineEdit* current_password_field() const { return current_password; }
  QLineEdit* new_password_field() const { return new_password; }
  SettingsButton* confirm() const { return confirm_button; }

  /// Empties both password fields.
  void clear_fields();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QLabel* message;
  QLineEdit* current_password;
  QLineEdit* new_password;
  SettingsButton* confirm_button;
};

}  // namespace vorn
