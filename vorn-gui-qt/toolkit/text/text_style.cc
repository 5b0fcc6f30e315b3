#include "vorn-gui-qt/toolkit/text/text_style.hh"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

namespace vorn {

namespace {

constexpr char32_t bullet = 0x2022;
constexpr char32_t asterisk = '*';
constexpr const char* mask_sheet = "QLineEdit { lineedit-password-character: %1; }";

}  // namespace

void TextStyle::apply(QLabel* label) const {
  label->setAlignment(alignment);
  apply(static_cast<QWidget*>(label));
}

void TextStyle::apply(QWidget* widget) const {
  widget->setFont(font);
  QPalette palette = widget->palette();
  palette.setBrush(QPalette::All, QPalette::WindowText, QBrush(color, Qt::SolidPattern));
  widget->setPalette(palette);
}

void hide_typed_text(QLineEdit* field) {
  field->setEchoMode(QLineEdit::Password);
  const char32_t mask = QFontMetrics(field->font()).inFontUcs4(bullet) ? bullet : asterisk;
  field->setStyleSheet(field->styleSheet() +
                       QString::fromLatin1(mask_sheet).arg(static_cast<unsigned>(mask)));
}

}  // namespace vorn
