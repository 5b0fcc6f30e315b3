#include "vorn-gui-qt/toolkit/text/text_style.hh"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

namespace vorn {

namespace {

constexpr char32_t bullet = 0x2022;
constexpr char32_t asterisk = '*';

// The application's style, but for the character that hides a password:
// a bullet of the field's font where it has one.
class BulletStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    if (hint != SH_LineEdit_PasswordCharacter)
      return QProxyStyle::styleHint(hint, option, widget, answer);
    const QFontMetrics metrics = widget != nullptr   ? widget->fontMetrics()
                                 : option != nullptr ? option->fontMetrics
                                                     : QFontMetrics(QFont());
    return static_cast<int>(metrics.inFontUcs4(bullet) ? bullet : asterisk);
  }
};

// One for the process, gone with the application.
QStyle* bullet_style() {
  static QPointer<BulletStyle> style;
  if (!style) {
    style = new BulletStyle;
    style->setParent(QCoreApplication::instance());
  }
  return style.data();
}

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
  field->setStyle(bullet_style());
}

}  // namespace vorn
