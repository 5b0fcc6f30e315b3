#pragma once
// Text styles: the font, colour and alignment a text is drawn with.
#include <QColor>

#include "vorn-gui-qt/toolkit/text/font.hh"

class QLabel;
class QWidget;

namespace vorn {

/// TextStyle is a plain value naming how one kind of text looks: its font,
/// its colour and, for labels, its alignment. The named styles are in
/// toolkit/text/styles.hh; screens apply them or read their fields.
///
///     styles::item_title.apply(name_label);
struct TextStyle {
  Font font;
  QColor color;
  Qt::Alignment alignment;

  /// Alignment, font and text colour (the WindowText role of every colour
  /// group) onto a label.
  void apply(QLabel* label) const;
  /// Font and text colour onto any widget; its alignment is not touched. A
  /// line edit draws what is typed with the Text role, which stays.
  void apply(QWidget* widget) const;
};

}  // namespace vorn
