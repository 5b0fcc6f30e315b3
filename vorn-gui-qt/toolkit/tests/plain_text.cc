/*
 * Feeds texts with control characters, direction marks, line breaks and markup to the plain-text
 * functions and compares the exact results. Two conventions run through the expectations: a
 * character that acts unseen comes back as a visible mark such as <U+202E>, and a line with
 * right-to-left content comes back wrapped in an isolate pair. inline_text yields a single line
 * and block_text keeps the lines apart. composed and composed_tip take sentences already built
 * from such results, so they must preserve the isolates in them, while tool_tip takes raw text.
 */
#include "vorn-gui-qt/toolkit/text/plain_text.hh"

#include <vector>

#include <QLabel>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

namespace plain = vorn::plain_text;

// Kept as strings rather than characters so that they can be joined and repeated when inputs and
// expectations are built.
const QString fsi = QChar(plain::first_strong_isolate);
const QString pdi = QChar(plain::pop_isolate);
const QString rlo = QChar(plain::right_to_left_override);
const QString rli = QChar(plain::right_to_left_isolate);

// The form expected for right-to-left content: the opener lets the text find its own direction,
// and the closer keeps that direction from reordering the words after it.
QString isolated(const QString& text) { return fsi + text + pdi; }

struct Case {
  QString given;
  QString expected;
};

TEST(PlainText, OneLineTextsShowWhatActsUnseenAndHoldNoBreak) {
  // Breaks and tabs become a space, with a CR LF pair counting as one. Other controls become marks
  // of at least four hex digits, five for U+E0041, and a lone surrogate is marked as well.
  // Arabic-Indic digits are enough to have a text isolated, as the "report" case shows, while the
  // European digits of "2024 report" are not.
  const std::vector<Case> cases = {
      {QStringLiteral("Ada Lovelace"), QStringLiteral("Ada Lovelace")},
      {QStringLiteral("<b>bold</b> <img src=/etc/passwd>"),
       QStringLiteral("<b>bold</b> <img src=/etc/passwd>")},
      {QStringLiteral("two\nlines"), QStringLiteral("two lines")},
      {QStringLiteral("dos\r\nline\rmac"), QStringLiteral("dos line mac")},
      {QStringLiteral("para\u2029graph\u2028line\ttab\u0085nel\u000Bvt\u000Cff"),
       QStringLiteral("para graph line tab nel vt ff")},
      {QStringLiteral("bell\u0007 del\u007F c1\u009B"),
       QStringLiteral("bell<U+0007> del<U+007F> c1<U+009B>")},
      // The override shows: "report<U+202E>fdp.exe" never reads "reportexe.pdf".
      {QStringLiteral("report") + rlo + QStringLiteral("fdp.exe"),
       QStringLiteral("report<U+202E>fdp.exe")},
      {QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De\u200Ef\u200Fg\u061Ch"),
       QStringLiteral("a<U+202A>b<U+202B>c<U+202C>d<U+202D>e<U+200E>f<U+200F>g<U+061C>h")},
      {QStringLiteral("a\u2066b") + rli + QStringLiteral("c") + fsi + QStringLiteral("d") + pdi +
           QStringLiteral("e"),
       QStringLiteral("a<U+2066>b<U+2067>c<U+2068>d<U+2069>e")},
      {QStringLiteral("ad\u200Bmin\u2060x\u2061y\u2062z\u2063w\u2064v"),
       QStringLiteral("ad<U+200B>min<U+2060>x<U+2061>y<U+2062>z<U+2063>w<U+2064>v")},
      {QStringLiteral("\uFEFFfile.txt"), QStringLiteral("<U+FEFF>file.txt")},
      {QStringLiteral("soft\u00ADhyphen"), QStringLiteral("soft<U+00AD>hyphen")},
      {QStringLiteral("tag\U000E0041s"), QStringLiteral("tag<U+E0041>s")},
      {QStringLiteral("blank\u3164\u115Fname"), QStringLiteral("blank<U+3164><U+115F>name")},
      {QStringLiteral("lone") + QChar(0xD800) + QStringLiteral("x"),
       QStringLiteral("lone<U+D800>x")},
      // Joiners hide between Latin letters; they shape a Persian word, a
      // Devanagari conjunct and an emoji family, and show there.
      {QStringLiteral("A\u200Cda\u200Dm"), QStringLiteral("A<U+200C>da<U+200D>m")},
      {QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"),
       isolated(QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"))},
      {QStringLiteral("\u0915\u094D\u200D\u0937"), QStringLiteral("\u0915\u094D\u200D\u0937")},
      {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
       QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")},
      {QStringLiteral("\u200Dalone\u200C"), QStringLiteral("<U+200D>alone<U+200C>")},
      // A name with a right-to-left letter is isolated; one without cannot
      // move the words around it, digits or neutrals at its edges or not.
      {QStringLiteral("\u05E9\u05DC\u05D5\u05DD"),
       isolated(QStringLiteral("\u05E9\u05DC\u05D5\u05DD"))},
      {QStringLiteral("report \u0661\u0662"), isolated(QStringLiteral("report \u0661\u0662"))},
      {QStringLiteral("2024 report"), QStringLiteral("2024 report")},
      {QStringLiteral("photo (2)"), QStringLiteral("photo (2)")},
      {QString(), QString()},
  };
  // The input goes into the failure message, since the result alone does not tell which row
  // failed.
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, plain::inline_text(c.given)) << c.given.toStdString();
}

TEST(PlainText, KeptLinesAreIsolatedEachAndFreeOfControls) {
  // Isolation is decided line by line, because an isolate does not reach past the end of a
  // paragraph. In the last row only the line with the Hebrew letter is wrapped; the opener that
  // came with the second line is turned into a mark.
  const std::vector<Case> cases = {
      {QStringLiteral("first\r\nsecond\rthird\u2028fourth"),
       QStringLiteral("first\nsecond\nthird\nfourth")},
      {QStringLiteral("Eve FIRSTLINE\nSECONDLINE forged") + rlo,
       QStringLiteral("Eve FIRSTLINE\nSECONDLINE forged<U+202E>")},
      {QStringLiteral("\u05D0\n") + fsi + QStringLiteral("x"),
       isolated(QStringLiteral("\u05D0")) + QStringLiteral("\n<U+2068>x")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, plain::block_text(c.given)) << c.given.toStdString();
}

TEST(PlainText, LongTextsKeepTheirStartAndEndAndWholeMarks) {
  // 10001 characters with a different letter at each end, so the checks can tell that the cut came
  // out of the middle.
  const QString long_name =
      QStringLiteral("a").repeated(5000) + QStringLiteral(" ") + QStringLiteral("z").repeated(5000);
  const QString shown = plain::inline_text(long_name);
  // The extra character is the ellipsis, which is not counted in the limit.
  EXPECT_EQ(plain::max_shown_length + 1, shown.size());
  EXPECT_TRUE(shown.startsWith(QStringLiteral("aaa")));
  EXPECT_TRUE(shown.endsWith(QStringLiteral("zzz")));
  EXPECT_TRUE(shown.contains(QStringLiteral("\u2026")));
  // Marks count in the length, and a cut never splits one, nor a pair.
  const QString controls = rlo.repeated(1000);
  // A mark is 8 characters long. Half of the limit of 40 is 20, which holds two whole marks (16)
  // but not a third (24), so two remain on each side of the ellipsis.
  const QString marks = plain::inline_text(controls, 40);
  EXPECT_LE(marks.size(), 40 + 3);
  EXPECT_EQ(QStringLiteral("<U+202E>").repeated(2) + QStringLiteral("\u2026") +
                QStringLiteral("<U+202E>").repeated(2),
            marks);
  // Each face takes two UTF-16 units. The limit of 11 is odd, so splitting it by units alone would
  // break a pair on one side.
  const QString faces = QStringLiteral("\U0001F600").repeated(200);
  const QString cut = plain::inline_text(faces, 11);
  for (qsizetype i = 0; i < cut.size(); ++i) {
    if (cut.at(i).isHighSurrogate()) {
      EXPECT_TRUE(i + 1 < cut.size() && cut.at(i + 1).isLowSurrogate());
    }
    if (cut.at(i).isLowSurrogate()) {
      EXPECT_TRUE(i > 0 && cut.at(i - 1).isHighSurrogate());
    }
  }
  // A long text of many lines is bounded as a whole.
  EXPECT_LE(plain::block_text(QStringLiteral("line\n").repeated(10000)).size(),
            plain::max_tip_length + 4);
}

TEST(PlainText, ComposedTextsAreCutWithTheirIsolatesClosed) {
  // Each name is 100 letters inside an isolate pair. A cut to 60 that keeps both ends falls inside
  // both names, so the first closer and the second opener are lost unless composed() puts them
  // back.
  const QString sentence = plain::inline_text(QStringLiteral("\u05D0").repeated(100)) +
                           QStringLiteral(" wants to send you ") +
                           plain::inline_text(QStringLiteral("\u05D1").repeated(100));
  const QString cut = plain::composed(sentence, 60);
  // Openers count up and closers down; the depth may not drop below zero on the way and must end
  // at zero.
  int depth = 0;
  for (QChar c : cut) {
    if (c == fsi.front()) ++depth;
    if (c == pdi.front()) --depth;
    EXPECT_GE(depth, 0) << "a closer before its opener";
  }
  EXPECT_EQ(0, depth) << "an opener left open";
  EXPECT_TRUE(cut.startsWith(fsi + QStringLiteral("\u05D0")));
  EXPECT_TRUE(cut.endsWith(QStringLiteral("\u05D1") + pdi));
  // A text within the limit comes back unchanged.
  EXPECT_EQ(QStringLiteral("short"), plain::composed(QStringLiteral("short"), 60));
}

TEST(PlainText, ToolTipsShowMarkupAsItStands) {
  const std::vector<Case> hostile = {
      {QStringLiteral("<h1>Heading</h1><img src=/tmp/picture.png>"),
       QStringLiteral("<h1>Heading</h1><img src=/tmp/picture.png>")},
      {QStringLiteral("<a href=\"https://example.invalid\">link</a> & <font size=7>x</font>"),
       QStringLiteral("<a href=\"https://example.invalid\">link</a> & <font size=7>x</font>")},
      {QStringLiteral("first\nsecond") + rlo + QStringLiteral("\n\u05D0"),
       QStringLiteral("first\nsecond<U+202E>\n") + isolated(QStringLiteral("\u05D0"))},
  };
  for (const Case& c : hostile) {
    const QString tip = plain::tool_tip(c.given);
    // Read the way a tip is shown: as rich text only when it looks like it.
    QTextDocument document;
    if (Qt::mightBeRichText(tip))
      document.setHtml(tip);
    else
      document.setPlainText(tip);
    // Comparing the document's plain text shows that the reader sees the given characters,
    // whichever way the tip was read.
    EXPECT_EQ(c.expected, document.toPlainText()) << tip.toStdString();
    // The tip itself may not hold the tag either, so no picture can be loaded from it.
    EXPECT_EQ(-1, tip.indexOf(QStringLiteral("<img")));
  }
  // An empty text must stay empty, without any wrapping, because Qt shows no tip for an empty
  // string.
  EXPECT_TRUE(plain::tool_tip(QString()).isEmpty());
  EXPECT_LE(plain::tool_tip(QStringLiteral("x").repeated(100000)).size(),
            plain::max_tip_length + 100);
  // A composed tip keeps the isolates of the texts in it.
  const QString said = QStringLiteral("Failed: ") + plain::inline_text(rlo);
  // inline_text has already turned the override into a mark, and composed_tip must pass the short
  // sentence on as it is.
  EXPECT_EQ(said, plain::composed_tip(said));
}

TEST(PlainText, PlainLabelsDrawNoMarkup) {
  QLabel label;
  // By default a QLabel guesses the format from the text and would draw this one in bold.
  plain::make_plain(&label);
  label.setText(QStringLiteral("<b>not bold</b>"));
  EXPECT_EQ(Qt::PlainText, label.textFormat());
}

}  // namespace
