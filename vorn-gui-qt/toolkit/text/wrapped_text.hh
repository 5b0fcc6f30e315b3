#pragma once
// Wrapped texts that leave no word alone on their last line.
#include <QFont>
#include <QString>
#include <QStringList>

class QLabel;

namespace vorn {

/// The lines `text` takes in `font` when wrapped between words at `width`
/// pixels, as a word-wrapping label breaks it (a word wider than the width
/// takes a line of its own), each without its surrounding spaces.
QStringList wrapped_lines(const QString& text, const QFont& font, int width);

/// The widest width, up to `width`, at which the last line of `text` holds
/// at least two words while the text takes no more lines than at `width`:
/// a lone last word takes the one before it along. `width` itself when
/// the text fits one line, its last line holds two words already, or no
/// narrower width keeps the line count.
int width_without_lone_word(const QString& text, const QFont& font, int width);

/// Makes the word-wrapping `label` (as wide as `width`) break its text as
/// `width_without_lone_word` says: the room it leaves goes to the label's
/// right margin, so the label and its layout keep their width. Also gives
/// the label the height its lines need.
void keep_last_words_together(QLabel* label, int width);

}  // namespace vorn
