#include "vorn-gui-qt/toolkit/balanced_text.hh"

#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

#include "vorn-gui-qt/toolkit/styles.hh"

namespace {

using vorn::balanced_width;
using vorn::wrapped_lines;

int words(const QString& line) { return line.split(QLatin1Char(' '), Qt::SkipEmptyParts).size(); }

TEST(BalancedText, TheLinesKeepTheirCountAndNoWordIsLeftAlone) {
  struct Row {
    const char* text;
    const vorn::TextStyle* style;
    int width;
  } rows[] = {
      {"Your web sign-in gave no e-mail address: enter the one to use.", &vorn::styles::login_note,
       270},
      {"Bob wants to send you holiday photos", &vorn::styles::panel_text, 190},
      {"Type the password you use now, then the new one. Next time you sign in, use the new "
       "password.",
       &vorn::styles::body, 200},
  };
  for (const Row& row : rows) {
    const QString text = QString::fromUtf8(row.text);
    SCOPED_TRACE(row.text);
    const QFont& font = row.style->font;
    const QStringList wide = wrapped_lines(text, font, row.width);
    ASSERT_GE(wide.size(), 2) << "the case must wrap";
    const int even = balanced_width(text, font, row.width);
    EXPECT_LE(even, row.width);
    const QStringList lines = wrapped_lines(text, font, even);
    EXPECT_EQ(wide.size(), lines.size());
    EXPECT_EQ(text, lines.join(QLatin1Char(' ')));
    for (const QString& line : lines) EXPECT_GE(words(line), 2) << line.toStdString();
    // Any narrower and a line more is needed.
    EXPECT_GT(wrapped_lines(text, font, even - 1).size(), lines.size());
  }
}

TEST(BalancedText, OneLineAndUnbreakableWordsKeepTheWidth) {
  const QFont& font = vorn::styles::body.font;
  EXPECT_EQ(300, balanced_width(QStringLiteral("Short"), font, 300));
  EXPECT_EQ(300, balanced_width(QString(), font, 300));
  const QString unbroken =
      QStringLiteral("IMG_20261224_183042_the_whole_family_at_the_lake_HDR.jpg");
  EXPECT_EQ(1, wrapped_lines(unbroken, font, 60).size());
  EXPECT_EQ(60, balanced_width(unbroken, font, 60));
  // A word as wide as the room keeps the room, though the line before it
  // is short.
  const QFontMetrics metrics(font);
  const QString sentence = QStringLiteral("Bob wants to send you ") + unbroken;
  const int room = metrics.horizontalAdvance(unbroken);
  EXPECT_EQ(room, balanced_width(sentence, font, room));
}

TEST(BalancedText, ALabelGetsTheEvenWidthAndTheHeightOfItsLines) {
  QLabel label(QStringLiteral("Your web sign-in gave no e-mail address: enter the one to use."));
  vorn::styles::login_note.apply(&label);
  label.setWordWrap(true);
  vorn::balance_lines(&label, 270);
  EXPECT_LE(label.width(), 270);
  EXPECT_GE(label.height(), label.heightForWidth(label.width()));
  const QStringList lines = wrapped_lines(label.text(), label.font(), label.contentsRect().width());
  ASSERT_EQ(2, lines.size());
  EXPECT_GE(words(lines.back()), 2) << lines.back().toStdString();
}

}  // namespace
