/*
 * Adds an on/off state to the icon button, held together with whether the pointer is over it. The
 * base class's click connection reaches the override here, which changes the state, then the
 * picture, then signals, so a slot that asks is_on() gets the new answer. The enter and leave
 * events change only the pointer-over part and leave the picture to the base.
 */
#include "vorn-gui-qt/toolkit/widgets/toggle_button.hh"

#include <ostream>

#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vorn.ToggleButton");

namespace vorn {

std::ostream& operator<<(std::ostream& out, ToggleButton::State state) {
  switch (state) {
    case ToggleButton::Off:
      return out << "off";
    case ToggleButton::OffHover:
      return out << "off-hover";
    case ToggleButton::On:
      return out << "on";
    case ToggleButton::OnHover:
      return out << "on-hover";
  }
  // A value outside the enum prints as its number, such as "state-7".
  return out << "state-" << static_cast<int>(state);
}

ToggleButton::ToggleButton(const QString& off_picture, const QString& on_picture, bool on,
                           QWidget* parent, const QSize& size)
    : IconButton(on ? on_picture : off_picture, parent, size),
      current(on ? On : Off),
      off_picture(off_picture),
      on_picture(on_picture) {}

void ToggleButton::on_clicked() {
  VIMO_LOG(3, "toggling %s from %s", path().toStdString(), current);
  // Only the on/off part flips: OffHover (1) becomes OnHover (3), and back.
  switch (current) {
    case Off:
      current = On;
      break;
    case OffHover:
      current = OnHover;
      break;
    case On:
      current = Off;
      break;
    case OnHover:
      current = OffHover;
      break;
  }
  VIMO_LOG(3, "toggled to %s", current);
  // The display size stays: a picture of another natural size must not
  // jump while the pointer still rests on the button.
  if (is_on()) {
    // Set as a lasting picture, it becomes the normal one, so the base's leave event restores this
    // side and not the one before the click.
    set_picture(on_picture, picture_display_size());
    Q_EMIT switched_on();
  } else {
    set_picture(off_picture, picture_display_size());
    Q_EMIT switched_off();
  }
}

void ToggleButton::enterEvent(QEnterEvent* event) {
  if (current == Off) current = OffHover;
  if (current == On) current = OnHover;
  IconButton::enterEvent(event);
}

void ToggleButton::leaveEvent(QEvent* event) {
  if (current == OffHover) current = Off;
  if (current == OnHover) current = On;
  IconButton::leaveEvent(event);
}

}  // namespace vorn
