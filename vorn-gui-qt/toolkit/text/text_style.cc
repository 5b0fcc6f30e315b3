/*
 * Lays a style's font and text colour onto widgets, and its alignment onto labels.
 */
#include "vorn-gui-qt/toolkit/text/text_style.hh"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace vorn {

void TextStyle::apply(QLabel* label) const {
  label->setAlignment(alignment);
  // The cast picks the widget overload; without it this would call itself without end.
  apply(static_cast<QWidget*>(label));
}

void TextStyle::apply(QWidget* widget) const {
  widget->setFont(font);
  QPalette palette = widget->palette();
  palette.setBrush(QPalette::All, QPalette::WindowText, QBrush(color, Qt::SolidPattern));
  widget->setPalette(palette);
}

}  // namespace vorn
