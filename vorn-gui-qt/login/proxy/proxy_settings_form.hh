#pragma once
// The proxy settings form.
#include <vector>

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vorn {

class State;

/// ProxySettingsForm is the small dialog in which the person sets the
/// proxy the client reaches the service through: a box that switches it
/// on, host and port, user name and password. It reads and writes the
/// proxy group of the settings, and the password in the desktop keyring;
/// the login window gives the engine what it saved.
///
///     auto* form = new ProxySettingsForm(hub, this);
///     connect(form, &ProxySettingsForm::saved, this, &Login::apply_proxy_settings);
///     form->show();
///
/// A port that is not a number from 0 to 65535 is not saved: the form
/// says so and stays open. Interface thread only.
class ProxySettingsForm : public QDialog {
  Q_OBJECT

 public:
  ProxySettingsForm(State* owner, QWidget* parent = nullptr);

  /// The password as typed (or as read from the keyring).
  QString password() const;

  QCheckBox* enable_box() const { return enable_; }
  QLineEdit* user_field() const { return user_; }
  QLineEdit* password_field() const { return password_; }
  QLineEdit* host_field() const { return host_; }
  QLineEdit* port_field() const { return port_; }
  QLabel* status_label() const { return status_; }
  QPushButton* save_button() const { return save_; }
  const std::vector<QWidget*>& dependents() const { return dependents_; }

 Q_SIGNALS:
  /// Once per save, after the form was hidden.
  void saved();

 public Q_SLOTS:
  /// The four fields are enabled exactly while the box is checked.
  void update_dependent_widgets(int state = 0);
  /// Stores the settings and the password, hides the form and emits
  /// `saved`; a port that is no port leaves everything as it was.
  void save();

 private:
  QLabel* caption(const char* text);

  QCheckBox* enable_;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* host_ = nullptr;
  QLineEdit* port_ = nullptr;
  std::vector<QWidget*> dependents_;
  QPushButton* save_;
  QLabel* status_ = nullptr;
  /// The password typed since the form opened; the keyring's answer does
  /// not replace it.
  bool password_edited_ = false;
};

}  // namespace vorn
