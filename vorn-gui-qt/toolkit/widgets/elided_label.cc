/*
 * Draws one line of plain text, shortened afresh to the contents width at each paint, while text()
 * keeps the whole string.
 */
#include "vorn-gui-qt/toolkit/widgets/elided_label.hh"

#include <QPainter>
#include <QStyle>

namespace vorn {

ElidedLabel::ElidedLabel(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), mode(mode) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  // Ignored lets the layout disregard the width hint, so a long text claims no room.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString ElidedLabel::shown_text() const {
  return fontMetrics().elidedText(text(), mode, contentsRect().width());
}

// Zero lets the layout shrink the label below its text's width.
QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                        isEnabled(), shown_text(), foregroundRole());
}

}  // namespace vorn
