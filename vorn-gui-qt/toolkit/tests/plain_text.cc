#include "vorn-gui-qt/toolkit/text/plain_text.hh"

#include <vector>

#include <QLabel>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

namespace plain = vorn::plain_text;

const QString fsi = QChar(plain::first_strong_isolate);
const QString pdi = QChar(plain::pop_isolate);
const QString rlo = QChar(plain::right_to_left_override);
const QString rli = QChar(plain::right_to_left_isolate);

struct Case {
  QString given;
  QString expected;
};

TEST(PlainText, OneLineTextsHoldNoBreakNorReorderTheirSentence) {
  const std::vector<Case> cases = {
      {QStringLiteral("Ada Lovelace"), QStringLiteral("Ada Lovelace")},
      {QStringLiteral("<b>bold</b> <img src=/etc/passwd>"),
       QStringLiteral("<b>bold</b> <img src=/etc/passwd>")},
      {QStringLiteral("two\nlines"), QStringLiteral("two lines")},
      {QStringLiteral("dos\r\nline\rmac"), QStringLiteral("dos line mac")},
      {QStringLiteral("para\u2029graph\u2028line\ttab\u0085nel"),
       QStringLiteral("para graph line tab nel")},
      {QStringLiteral("bell\u0007"), QStringLiteral("bell ")},
      {rlo + QStringLiteral("txt.exe"), fsi + rlo + QStringLiteral("txt.exe") + pdi},
      {QStringLiteral("open") + rli + QStringLiteral("x"),
       fsi + QStringLiteral("open") + rli + QStringLiteral("x") + pdi + pdi},
      {QStringLiteral("close") + pdi + QStringLiteral("early"),
       fsi + QStringLiteral("closeearly") + pdi},
      {QStringLiteral("\u05E9\u05DC\u05D5\u05DD"),
       fsi + QStringLiteral("\u05E9\u05DC\u05D5\u05DD") + pdi},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, plain::inline_text(c.given)) << c.given.toStdString();
}

TEST(PlainText, LongTextsKeepTheirStartAndEnd) {
  const QString long_name =
      QStringLiteral("a").repeated(5000) + QStringLiteral(" ") + QStringLiteral("z").repeated(5000);
  const QString shown = plain::inline_text(long_name);
  EXPECT_EQ(plain::max_shown_length + 1, shown.size());
  EXPECT_TRUE(shown.startsWith(QStringLiteral("aaa")));
  EXPECT_TRUE(shown.endsWith(QStringLiteral("zzz")));
  EXPECT_TRUE(shown.contains(QStringLiteral("\u2026")));
  // A surrogate pair on the cut stays whole.
  const QString faces = QStringLiteral("\U0001F600").repeated(200);
  const QString cut = plain::shortened(faces, 11);
  for (qsizetype i = 0; i < cut.size(); ++i) {
    if (cut.at(i).isHighSurrogate()) {
      EXPECT_TRUE(i + 1 < cut.size() && cut.at(i + 1).isLowSurrogate());
    }
  }
  EXPECT_FALSE(cut.front().isLowSurrogate());
  EXPECT_FALSE(cut.back().isHighSurrogate());
}

TEST(PlainText, ToolTipsShowMarkupAsItStands) {
  const std::vector<QString> hostile = {
      QStringLiteral("<h1>Heading</h1><img src=/tmp/picture.png>"),
      QStringLiteral("<a href=\"https://example.invalid\">link</a> & <font size=7>x</font>"),
      QStringLiteral("first\nsecond"),
  };
  for (const QString& text : hostile) {
    const QString tip = plain::tool_tip(text);
    // Read the way a tip is shown: as rich text only when it looks like it.
    QTextDocument document;
    if (Qt::mightBeRichText(tip))
      document.setHtml(tip);
    else
      document.setPlainText(tip);
    EXPECT_EQ(text, document.toPlainText()) << tip.toStdString();
    EXPECT_EQ(-1, tip.indexOf(QStringLiteral("<img")));
  }
  EXPECT_TRUE(plain::tool_tip(QString()).isEmpty());
  EXPECT_LE(plain::tool_tip(QStringLiteral("x").repeated(100000)).size(),
            plain::max_tip_length + 100);
}

TEST(PlainText, PlainLabelsDrawNoMarkup) {
  QLabel label;
  plain::make_plain(&label);
  label.setText(QStringLiteral("<b>not bold</b>"));
  EXPECT_EQ(Qt::PlainText, label.textFormat());
}

}  // namespace
