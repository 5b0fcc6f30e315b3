#pragma once
// Stand-in until the desktop client foundation lands its own: the font,
// colour and alignment a text is drawn with.
#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include "vorn-gui-qt/toolkit/font.hh"

namespace vorn {

struct TextStyle {
  Font font;
  QColor color;
  Qt::Alignment alignment;

  void apply(QLabel* label) const {
    label->setAlignment(alignment);
    apply(static_cast<QWidget*>(label));
  }
  void apply(QWidget* widget) const {
    widget->setFont(font);
    QPalette colors = widget->palette();
    colors.setBrush(QPalette::All, QPalette::WindowText, QBrush(color, Qt::SolidPattern));
    widget->setPalette(colors);
  }
};

}  // namespace vorn
