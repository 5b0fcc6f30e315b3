/*
 * Checks how a wrapped text avoids ending in a line with a single word. The tests use
 * wrapped_lines to see where lines break at a given width, then compare that with the width
 * width_without_lone_word returns. The last test does the same through a real label. Widths are
 * measured with the styles' own fonts, so no pixel counts are tied to one font.
 */
#include "vorn-gui-qt/toolkit/text/wrapped_text.hh"

#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

#include "vorn-gui-qt/toolkit/text/styles.hh"

namespace {

using vorn::width_without_lone_word;
using vorn::wrapped_lines;

// Blanks left at a line's end make empty parts, which are skipped so that they do not count as
// words.
int words(const QString& line) { return line.split(QLatin1Char(' '), Qt::SkipEmptyParts).size(); }

TEST(WrappedText, ALoneLastWordTakesTheOneBeforeItAlong) {
  struct Row {
    const char* text;
    const vorn::TextStyle* style;
  } rows[] = {
      {"Your web sign-in gave no e-mail address: enter the one to use.", &vorn::styles::login_note},
      {"Bob wants to send you holiday photos", &vorn::styles::panel_text},
      {"Type the password you use now, then the new one. Next time you sign in, use the new "
       "password.",
       &vorn::styles::body},
  };
  for (const Row& row : rows) {
    const QString text = QString::fromUtf8(row.text);
    SCOPED_TRACE(row.text);
    const QFont& font = row.style->font;
    // Just narrower than the text: its last word alone on a second line.
    int width = QFontMetrics(font).horizontalAdvance(text);
    while (wrapped_lines(text, font, width).size() < 2) ASSERT_GT(--width, 0);
    // Confirms the starting point: section with -1 gives the last word, which must be all of the
    // last line.
    ASSERT_EQ(text.section(QLatin1Char(' '), -1), wrapped_lines(text, font, width).back());
    const QStringList alone = wrapped_lines(text, font, width);
    const int kept = width_without_lone_word(text, font, width);
    EXPECT_LT(kept, width);
    const QStringList lines = wrapped_lines(text, font, kept);
    // Narrowing the text may move a word down but must not cost another line.
    EXPECT_EQ(alone.size(), lines.size()) << "no line more";
    EXPECT_EQ(2, words(lines.back())) << lines.back().toStdString();
    // Joining the lines gives the text back, so no word was lost or cut in two.
    EXPECT_EQ(text, lines.join(QLatin1Char(' ')));
    // The widest such width: a pixel more and the word is alone again.
    EXPECT_EQ(1, words(wrapped_lines(text, font, kept + 1).back()));
  }
}

TEST(WrappedText, OtherTextsKeepTheirWidth) {
  const QFont& font = vorn::styles::body.font;
  const QFontMetrics metrics(font);
  const QString unbroken =
      QStringLiteral("IMG_20261224_183042_the_whole_family_at_the_lake_HDR.jpg");
  const QString sentence = QStringLiteral("Bob wants to send you ") + unbroken;
  // At exactly this width the long name fills the last line alone, and no narrower width could
  // hold it whole.
  const int word = metrics.horizontalAdvance(unbroken);
  struct Row {
    const char* name;
    QString text;
    int width;
  } rows[] = {
      {"one line", QStringLiteral("Short"), 300},
      {"nothing", QString(), 300},
      {"a word wider than the width", unbroken, 60},
      // Narrower, and the long word is cut: it keeps the line to itself.
      {"a word as wide as the width alone", sentence, word},
      {"two words on the last line", QStringLiteral("one two three four five six seven eight"),
       metrics.horizontalAdvance(QStringLiteral("one two three four five six"))},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.width, width_without_lone_word(row.text, font, row.width)) << row.name;
}

TEST(WrappedText, ALabelKeepsItsWidthAndGetsTheHeightOfItsLines) {
  QLabel label(QStringLiteral("Your web sign-in gave no e-mail address: enter the one to use."));
  vorn::styles::login_note.apply(&label);
  label.setWordWrap(true);
  // Wide enough for all but the last word on the first line.
  const QFontMetrics metrics(label.font());
  const int width =
      metrics.horizontalAdvance(QStringLiteral("Your web sign-in gave no e-mail address: enter the "
                                               "one to")) +
      4;
  // Makes sure that the last word really stands alone at this width before the helper is asked to
  // change it.
  ASSERT_EQ(QStringLiteral("use."), wrapped_lines(label.text(), label.font(), width).back());
  vorn::keep_last_words_together(&label, width);
  // The label itself stays as wide as asked. The narrower wrapping shows in its contents
  // rectangle, which is why the lines below are measured with that width.
  EXPECT_EQ(width, label.width());
  EXPECT_GE(label.height(), label.heightForWidth(label.width()));
  const QStringList lines = wrapped_lines(label.text(), label.font(), label.contentsRect().width());
  // Asserted because back() needs a line to return.
  ASSERT_EQ(2, lines.size());
  EXPECT_EQ(QStringLiteral("to use."), lines.back());
}

}  // namespace
