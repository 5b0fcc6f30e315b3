/*
 * Lays out and paints wrapped plain text itself, breaking inside a word where the word alone is
 * too wide. Measuring, listing lines and painting all go through laid_text and lay_out, with the
 * same frame taken off the width, so the height reported for a width is the height the painted
 * lines take. Each call lays the text out afresh; nothing is cached.
 */
#include "vorn-gui-qt/toolkit/widgets/wrapping_label.hh"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace vorn {

namespace {

/// The text as the layout takes it: a line break is a line separator.
QString laid_text(QString text) {
  // Pairs go first: replacing "\n" alone first would leave a stray "\r" before each separator.
  text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return text;
}

}  // namespace

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize WrappingLabel::frame() const {
  const QMargins margins = contentsMargins();
  // QLabel's indent is negative when unset, which counts as none here.
  const int indented = indent() > 0 ? indent() : 0;
  return QSize(margins.left() + margins.right() + 2 * margin() + indented,
               margins.top() + margins.bottom() + 2 * margin());
}

int WrappingLabel::text_width(int width) const { return std::max(1, width - frame().width()); }

qreal WrappingLabel::lay_out(QTextLayout& layout, int room) const {
  // Only the horizontal part is the layout's concern; paintEvent places the block vertically.
  QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(layoutDirection());
  layout.setTextOption(option);
  layout.setFont(font());
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(room);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return height;
}

QStringList WrappingLabel::lines(int width) const {
  const QString shown = laid_text(text());
  QTextLayout layout(shown);
  lay_out(layout, text_width(width));
  QStringList found;
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    // The offsets count in the converted text, so the pieces are cut from it and not from text().
    found.append(shown.mid(line.textStart(), line.textLength()));
  }
  return found;
}

bool WrappingLabel::hasHeightForWidth() const { return true; }

int WrappingLabel::heightForWidth(int width) const {
  QTextLayout layout(laid_text(text()));
  const qreal height = lay_out(layout, text_width(width));
  // Rounded up, so a fractional line height does not cost the last line a pixel.
  return static_cast<int>(std::ceil(height)) + frame().height();
}

QSize WrappingLabel::sizeHint() const {
  // As wide as the text on one line, up to a usual line's length.
  const QFontMetrics metrics = fontMetrics();
  const int natural = metrics.horizontalAdvance(laid_text(text()));
  // With an average character of 7 pixels, a 900-pixel text gets min(900, 560) + 1 = 561 plus the
  // frame. The spare pixel covers the rounding of the measured advance.
  const int width = std::min(natural, 80 * metrics.averageCharWidth()) + frame().width() + 1;
  return QSize(width, heightForWidth(width));
}

QSize WrappingLabel::minimumSizeHint() const {
  const int width = narrowest_characters * fontMetrics().averageCharWidth() + frame().width();
  return QSize(width, fontMetrics().height() + frame().height());
}

void WrappingLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // contentsRect() has dropped the contents margins already; margin and indent come off here,
  // which matches frame().
  QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  if (indent() > 0) room.adjust(indent(), 0, 0, 0);
  QTextLayout layout(laid_text(text()));
  const qreal height = lay_out(layout, std::max(1, room.width()));
  qreal top = room.top();
  if (alignment() & Qt::AlignBottom)
    top = room.bottom() + 1 - height;
  else if (alignment() & Qt::AlignVCenter)
    top = room.top() + (room.height() - height) / 2;
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
  // Text taller than the room starts at its top: 60 pixels centred in 40 would start at -10, so
  // the first lines stay visible and the end is cut.
  layout.draw(&painter, QPointF(room.left(), std::max<qreal>(room.top(), top)));
}

}  // namespace vorn
