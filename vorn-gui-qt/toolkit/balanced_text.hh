#pragma once
// Wrapped texts whose lines come out even: no word left alone on a line.
#include <QFont>
#include <QString>
#include <QStringList>

class QLabel;

namespace vorn {

/// The lines `text` takes in `font` when wrapped between words at `width`
/// pixels, as a word-wrapping label breaks it (a word wider than the width
/// takes a line of its own), each without its surrounding spaces.
QStringList wrapped_lines(const QString& text, const QFont& font, int width);

/// The narrowest width, up to `width`, at which `text` takes no more lines
/// than at `width`: the lines share the words evenly, so the last one
/// never holds a single short word. `width` itself for one line or less.
int balanced_width(const QString& text, const QFont& font, int width);

/// Gives the word-wrapping `label` the balanced width of its text within
/// `width` (its own margins and indent left out) and the height its lines
/// need there.
void balance_lines(QLabel* label, int width);

}  // namespace vorn
