/*
 * Builds the rows of the recipient search around a toggle that holds the selected state. A click
 * on the row is passed to the toggle, whose signals run the virtual select() or deselect(), and
 * the concrete row then emits its recipient's key. The rows do not change the set of chosen
 * recipients themselves; that is left to whoever listens. Because a listener may drop the row
 * during that signal, emitting is the last thing select() and deselect() do.
 */
#include "vorn-gui-qt/panels/recipients/recipient_item.hh"

#include <ostream>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QVBoxLayout>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"
#include "vorn-gui-qt/toolkit/painting/icon_provider.hh"
#include "vorn-gui-qt/toolkit/painting/round_picture.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/text/texts.hh"
#include "vorn-gui-qt/toolkit/widgets/toggle_button.hh"

VIMO_LOG_COMPONENT("vorn.RecipientItem");

namespace vorn {

const QString RecipientItem::off_picture = QStringLiteral(":/send/user-selected");
const QString RecipientItem::on_picture = QStringLiteral(":/send/user-selected-active");
const QString EmailItem::email_picture = QStringLiteral(":/icon/email@2x");

// The toggle gets its starting state in its constructor, before a slot is connected, so building a
// row that is already ticked does not report a new selection.
RecipientItem::RecipientItem(bool selected, QWidget* parent)
    : ColoredWidget(parent, Qt::white, true),
      name_label(new QLabel(this)),
      picture(new RoundPicture(QPixmap(), QSize(picture_side, picture_side), this)),
      toggle(new ToggleButton(off_picture, on_picture, selected, this,
                              QSize(toggle_side, toggle_side))),
      layout(new QHBoxLayout(this)) {
  VIMO_LOG(2, "recipient row, selected: %s", selected);
  layout->setSpacing(spacing);
  layout->setContentsMargins(side_margin, top_margin, side_margin, top_margin);
  layout->addWidget(picture, 0, Qt::AlignCenter);
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  styles::row_text.apply(name_label);
  plain_text::make_plain(name_label);
  column->addWidget(name_label);
  layout->addLayout(column, 1);
  layout->addWidget(toggle);
  // Described before the kind's slot runs: the search may drop the row
  // from inside it.
  auto describe = [this] {
    toggle->setAccessibleDescription(
        QString::fromUtf8(toggle->is_on() ? toolkit_texts::chosen : toolkit_texts::not_chosen));
  };
  describe();
  connect(toggle, &ToggleButton::switched_on, this, describe);
  connect(toggle, &ToggleButton::switched_off, this, describe);
  // Qt runs slots in the order they were connected, so these two must stay after the describe
  // connections. The pointers name the base's pure virtual slots, but the call reaches the
  // concrete row's override.
  connect(toggle, &ToggleButton::switched_on, this, &RecipientItem::select);
  connect(toggle, &ToggleButton::switched_off, this, &RecipientItem::deselect);
}

void RecipientItem::set_shown_name(const QString& text) {
  name_label->setText(text);
  toggle->setAccessibleName(QString::fromUtf8(toolkit_texts::choose_name).arg(text));
}

// The layout's minimum height includes the margins: if the 25 pixel picture is the tallest part,
// the row is 4 + 25 + 4 = 33 high.
QSize RecipientItem::sizeHint() const {
  return QSize(ColoredWidget::sizeHint().width(), layout->minimumSize().height());
}

void RecipientItem::print(std::ostream& out) const { out << "RecipientItem"; }

bool RecipientItem::is_selected() const { return toggle->is_on(); }

// sendEvent() delivers at once and leaves the event with its caller, so the same object can serve
// the row and then the toggle.
void RecipientItem::enterEvent(QEnterEvent* event) {
  ColoredWidget::enterEvent(event);
  QCoreApplication::sendEvent(toggle, event);
}

void RecipientItem::leaveEvent(QEvent* event) {
  ColoredWidget::leaveEvent(event);
  QCoreApplication::sendEvent(toggle, event);
}

// Goes through the toggle rather than calling select(), so that its picture, its description and
// the emitted signal change together.
void RecipientItem::clicked() {
  VIMO_LOG(2, "%s clicked", *this);
  toggle->click();
}

// Keeps the pointer and reads it again on selection and on avatar changes, so the user model has
// to outlive the row. The name is read once, here.
UserItem::UserItem(UserModel* user, bool selected, QWidget* parent)
    : RecipientItem(selected, parent), user(user) {
  set_shown_name(user->is_me()
                     ? QCoreApplication::translate("vorn::UserItem", toolkit_texts::self_name)
                     : plain_text::inline_text(user->fullname()));
  round_picture()->set_pixmap(user->avatar());
  connect(user, &UserModel::avatar_changed, this, &UserItem::refresh_avatar);
}

void UserItem::print(std::ostream& out) const { out << "UserItem(" << *user << ")"; }

void UserItem::select() { Q_EMIT selected(user->id()); }

void UserItem::deselect() { Q_EMIT deselected(user->id()); }

// Fetches the picture from the model anew, as the connection hands none over.
void UserItem::refresh_avatar() {
  round_picture()->set_pixmap(user->avatar());
  update();
}

// The device record is copied into the row and the owner is reduced to an id, so the caller's
// device list may go away once the row is made.
DeviceItem::DeviceItem(UserModel* owner, const Device& device, bool selected, QWidget* parent)
    : RecipientItem(selected, parent), device(device), owner_id(owner->id()) {
  round_picture()->set_pixmap(IconProvider::instance()->picture(device.kind));
  set_shown_name(plain_text::inline_text(device.name));
}

void DeviceItem::print(std::ostream& out) const {
  out << "DeviceItem(" << device.name.toStdString() << ")";
}

void DeviceItem::select() { Q_EMIT device_selected(owner_id, device.id); }

void DeviceItem::deselect() { Q_EMIT device_deselected(owner_id, device.id); }

// The row shows a cleaned form of the address but keeps the original for its signals, so the
// listener gets the address exactly as it was passed in.
EmailItem::EmailItem(const QString& email, bool selected, QWidget* parent)
    : RecipientItem(selected, parent), email(email) {
  round_picture()->set_pixmap(QPixmap(email_picture));
  set_shown_name(plain_text::inline_text(email));
}

// Leaves the address out, and with it out of the line that clicked() logs.
void EmailItem::print(std::ostream& out) const { out << "EmailItem"; }

void EmailItem::select() { Q_EMIT email_selected(email); }

void EmailItem::deselect() { Q_EMIT email_deselected(email); }

}  // namespace vorn
