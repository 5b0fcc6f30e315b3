/*
 * Lays out the dialog that takes the current and the new password, with a line for messages and a
 * confirm button. Nothing is checked or sent here: the button's one connection in this code
 * empties the message. Both fields are emptied whenever the dialog hides.
 */
#include "vorn-gui-qt/settings/password_dialog.hh"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "vorn-gui-qt/settings/settings_widgets.hh"
#include "vorn-gui-qt/settings/texts.hh"
#include "vorn-gui-qt/toolkit/text/text_style.hh"

namespace vorn {

namespace {

constexpr int dialog_margin = 25;
constexpr int dialog_spacing = 15;

QLineEdit* password_field(QWidget* parent) {
  QLineEdit* field = settings_line_edit(QString(), parent);
  hide_typed_text(field);
  return field;
}

}  // namespace

PasswordDialog::PasswordDialog(QWidget* parent)
    : QDialog(parent),
      message(settings_message(this)),
      current_password(password_field(this)),
      new_password(password_field(this)),
      confirm_button(settings_button(tr(settings_texts::confirm_button), this)) {
  setWindowTitle(tr(settings_texts::password_title));
  // Starts from the dialog's own palette so that the other roles keep their colours; QPalette::All
  // keeps the white when the window is inactive or disabled.
  QPalette colours = palette();
  colours.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::white));
  colours.setBrush(QPalette::All, QPalette::Base, QBrush(Qt::white));
  setPalette(colours);
  setAutoFillBackground(true);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(dialog_margin, dialog_margin, dialog_margin, dialog_margin);
  grid->setSpacing(dialog_spacing);
  QLabel* explanation = settings_label(tr(settings_texts::password_explanation), this);
  explanation->setWordWrap(true);
  // A column span of -1 reaches the grid's right edge, across captions and fields.
  grid->addWidget(explanation, 0, 0, 1, -1);
  message->setAlignment(Qt::AlignCenter);
  grid->addWidget(message, 1, 0, 1, -1, Qt::AlignCenter);
  grid->addWidget(settings_label(tr(settings_texts::current_password_caption), this), 2, 0);
  grid->addWidget(current_password, 2, 1);
  grid->addWidget(settings_label(tr(settings_texts::new_password_caption), this), 3, 0);
  grid->addWidget(new_password, 3, 1);
  grid->addWidget(confirm_button, 4, 1);
  // The empty row 5 alone stretches, so extra height gathers below the button and the rows above
  // stay together.
  grid->setRowStretch(5, 1);
  // Return in a field submits through the page's connection alone: the
  // button is no default button that Return would press as well.
  confirm_button->setAutoDefault(false);
  confirm_button->setDefault(false);
  // Slots run in the order of their connection, so the old message goes before a slot connected
  // later can set a new one.
  connect(confirm_button, &QPushButton::clicked, message, &QLabel::clear);
}

void PasswordDialog::clear_fields() {
  current_password->clear();
  new_password->clear();
}

// Accepting, rejecting or closing the dialog hides it, so typed passwords do not wait in the
// fields for the next showing.
void PasswordDialog::hideEvent(QHideEvent* event) {
  clear_fields();
  QDialog::hideEvent(event);
}

}  // namespace vorn
