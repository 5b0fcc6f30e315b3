#include "vorn-gui-qt/toolkit/balanced_text.hh"

#include <algorithm>

#include <QFontMetrics>
#include <QLabel>
#include <QTextLayout>
#include <QTextOption>

namespace vorn {

QStringList wrapped_lines(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return lines;
}

int balanced_width(const QString& text, const QFont& font, int width) {
  const qsizetype lines = wrapped_lines(text, font, width).size();
  if (lines <= 1 || width <= 1) return width;
  // Never narrower than the widest word: a word that does not fit stays
  // on its line but is cut.
  const QFontMetrics metrics(font);
  int low = 1;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    low = std::max(low, metrics.horizontalAdvance(word));
  if (low >= width) return width;
  // The line count only grows as the width shrinks: the narrowest width
  // that keeps it is found by halving.
  int high = width;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (wrapped_lines(text, font, middle).size() <= lines)
      high = middle;
    else
      low = middle + 1;
  }
  return high;
}

void balance_lines(QLabel* label, int width) {
  const QMargins margins = label->contentsMargins();
  const int frame = margins.left() + margins.right() + 2 * label->margin() +
                    (label->indent() > 0 ? label->indent() : 0);
  const int room = balanced_width(label->text(), label->font(), width - frame);
  // One pixel to spare: the label measures with the same font, but its
  // own rounding must never break a line again.
  label->setFixedWidth(std::min(width, room + frame + 1));
  label->setMinimumHeight(label->heightForWidth(label->width()));
}

}  // namespace vorn
