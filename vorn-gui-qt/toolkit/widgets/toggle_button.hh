#pragma once
// An icon button with an on and an off picture.

#include <iosfwd>

#include <QSize>
#include <QString>

#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"

namespace vorn {

/// ToggleButton is an icon button that switches between an off and an on
/// picture on every click (also one made with `click()`) and signals each
/// switch. The widgets around it only react to the signals.
class ToggleButton : public IconButton {
  Q_OBJECT

 public:
  /// The on/off part and the pointer-over part of the state.
  enum State { Off = 0, OffHover = 1, On = 2, OnHover = 3 };

  ToggleButton(const QString& off_picture, const QString& on_picture, bool on,
               QWidget* parent = nullptr, const QSize& size = QSize(-1, -1));

  State state() const { return current; }
  bool is_on() const { return current == On || current == OnHover; }

 Q_SIGNALS:
  void switched_on();
  void switched_off();

 public Q_SLOTS:
  /// Flips the on/off part, keeps the pointer-over part, shows the new
  /// picture and signals the switch.
  void on_clicked() override;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  State current;
  QString off_picture;
  QString on_picture;
};

std::ostream& operator<<(std::ostream& out, ToggleButton::State state);

}  // namespace vorn
