#include "vorn-gui-qt/toolkit/text/wrapped_text.hh"

#include <algorithm>

#include <QFontMetrics>
#include <QLabel>
#include <QTextLayout>
#include <QTextOption>

namespace vorn {

namespace {

int words(const QString& line) { return line.split(QLatin1Char(' '), Qt::SkipEmptyParts).size(); }

}  // namespace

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

int width_without_lone_word(const QString& text, const QFont& font, int width) {
  const QStringList wide = wrapped_lines(text, font, width);
  if (wide.size() <= 1 || words(wide.back()) >= 2) return width;
  // Never narrower than the widest word: a word that does not fit stays
  // on its line but is cut.
  const QFontMetrics metrics(font);
  int narrowest = 1;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    narrowest = std::max(narrowest, metrics.horizontalAdvance(word));
  // Narrowed a pixel at a time, the first break that moves sends the last
  // word of the line before down.
  for (int narrower = width - 1; narrower >= narrowest; --narrower) {
    const QStringList lines = wrapped_lines(text, font, narrower);
    if (lines.size() > wide.size()) break;
    if (words(lines.back()) >= 2) return narrower;
  }
  return width;
}

void keep_last_words_together(QLabel* label, int width) {
  QMargins margins = label->contentsMargins();
  const int frame = margins.left() + margins.right() + 2 * label->margin() +
                    (label->indent() > 0 ? label->indent() : 0);
  const int room = width - frame;
  const int kept = width_without_lone_word(label->text(), label->font(), room);
  // The label breaks its lines as the text layout does, at the width its
  // margins leave.
  if (kept < room) margins.setRight(margins.right() + room - kept);
  label->setContentsMargins(margins);
  label->setFixedWidth(width);
  label->setMinimumHeight(label->heightForWidth(width));
}

}  // namespace vorn
