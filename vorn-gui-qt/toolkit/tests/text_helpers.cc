/*
 * Checks the writing of byte sizes and the conversions between QString and UTF-8 bytes. Sizes are
 * tested first with fixed cases and then at each unit edge for both divisors, where rounding to
 * three digits can push a number into the next unit. The conversions are tested with text beyond
 * ASCII, an embedded NUL, a byte order mark and bytes that are not UTF-8.
 */
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using vorn::ByteDivisor;
using vorn::format_byte_size;

struct SizeCase {
  qint64 bytes;
  ByteDivisor divisor;
  const char* text;
};

// The unit changes where the rounded number would reach 1000, with either divisor. 999'600 / 1000
// is 999.6, which rounds to 1000 and so reads 1 MB. With 1024, 1000 bytes already read 0.977 kB,
// and 1'048'000 bytes are 1023.4 kB and so read 0.999 MB. Negative sizes read as 0 B.
TEST(FormatByteSize, WritesThreeSignificantDigitsAndTheUnit) {
  const std::vector<SizeCase> cases = {
      {0, ByteDivisor::decimal, "0 B"},
      {999, ByteDivisor::decimal, "999 B"},
      {1000, ByteDivisor::decimal, "1 kB"},
      {1536, ByteDivisor::decimal, "1.54 kB"},
      {12345678, ByteDivisor::decimal, "12.3 MB"},
      {999'499, ByteDivisor::decimal, "999 kB"},
      {999'600, ByteDivisor::decimal, "1 MB"},
      {0, ByteDivisor::binary, "0 B"},
      {999, ByteDivisor::binary, "999 B"},
      {1000, ByteDivisor::binary, "0.977 kB"},
      {1024, ByteDivisor::binary, "1 kB"},
      {1536, ByteDivisor::binary, "1.5 kB"},
      {1'023'000, ByteDivisor::binary, "999 kB"},
      {1'048'000, ByteDivisor::binary, "0.999 MB"},
      {std::numeric_limits<qint64>::max(), ByteDivisor::decimal, "9.22 EB"},
      {std::numeric_limits<qint64>::max(), ByteDivisor::binary, "8 EB"},
      {-1500, ByteDivisor::decimal, "0 B"},
      {std::numeric_limits<qint64>::min(), ByteDivisor::binary, "0 B"},
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(format_byte_size(c.bytes, c.divisor).toStdString(), c.text)
        << c.bytes << " bytes, divisor " << static_cast<int>(c.divisor);
  }
}

TEST(FormatByteSize, NeverWritesAnExponentAtAnyUnitEdge) {
  const char* units[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
  for (ByteDivisor divisor : {ByteDivisor::decimal, ByteDivisor::binary}) {
    // The enumerator's value is the divisor itself, so it serves as the base of the powers.
    const double d = static_cast<double>(divisor);
    // Starts at 1 because each round also needs the unit below. The largest powers, 1e18 and 2^60,
    // still fit a qint64.
    for (int k = 1; k < 7; ++k) {
      const double power = std::pow(d, k);
      const double below = std::pow(d, k - 1);
      const std::string unit = units[k];
      const std::string lower = units[k - 1];
      SCOPED_TRACE(unit + " with divisor " + std::to_string(static_cast<int>(divisor)));
      // The power itself and the last byte before it both read one unit.
      EXPECT_EQ(format_byte_size(static_cast<qint64>(power), divisor).toStdString(), "1 " + unit);
      // The first edge is left out because one byte less than 1000 is 999, which is written
      // exactly as 999 B.
      if (divisor == ByteDivisor::decimal && k > 1) {
        EXPECT_EQ(format_byte_size(static_cast<qint64>(power) - 1, divisor).toStdString(),
                  "1 " + unit);
      }
      // Just below the rounding edge the lower unit keeps three digits.
      EXPECT_EQ(format_byte_size(static_cast<qint64>(999.4 * below), divisor).toStdString(),
                "999 " + lower);
      // From the rounding edge on, the next unit.
      const QString at_edge =
          format_byte_size(static_cast<qint64>(std::ceil(999.5 * below)), divisor);
      // No unit contains a small e, so finding one means the number was written like 1e+03.
      EXPECT_FALSE(at_edge.contains(QLatin1Char('e'))) << at_edge.toStdString();
      // Only the unit is compared, since the digits depend on the divisor: at the second edge
      // 999'500 bytes read 1 MB, but 1'023'488 bytes read 0.976 MB.
      EXPECT_TRUE(at_edge.endsWith(QString::fromStdString(" " + unit))) << at_edge.toStdString();
    }
  }
}

TEST(ToStdString, GivesUtf8BytesUpToTheFirstNul) {
  EXPECT_EQ(vorn::to_std_string(QString()), "");
  // The expected bytes are split before the e because a hex escape takes in every hex digit that
  // follows it.
  EXPECT_EQ(vorn::to_std_string(QStringLiteral("Grüße ✓")),
            "Gr\xc3\xbc\xc3\x9f"
            "e \xe2\x9c\x93");
  QString with_nul = QStringLiteral("before");
  with_nul.append(QChar(0));
  with_nul.append(QStringLiteral("after"));
  EXPECT_EQ(vorn::to_std_string(with_nul), "before");
}

TEST(FromUtf8, KeepsALeadingByteOrderMarkAndReplacesWhatIsNotText) {
  struct Row {
    std::string bytes;
    QString text;
    bool utf8;
  };
  // In the last two rows each offending byte becomes one U+FFFD: two Latin-1 letters, and a
  // three-byte sequence cut after its second byte. These are also the rows where is_utf8 must say
  // false.
  const std::vector<Row> rows = {
      {"notes.txt", QStringLiteral("notes.txt"), true},
      {"\xef\xbb\xbfnotes.txt", QStringLiteral("\uFEFFnotes.txt"), true},
      {"", QString(), true},
      {"gr\xfc\xdf", QStringLiteral("gr\uFFFD\uFFFD"), false},
      {"cut \xe2\x80", QStringLiteral("cut \uFFFD\uFFFD"), false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.text, vorn::from_utf8(row.bytes)) << row.bytes;
    EXPECT_EQ(row.utf8, vorn::is_utf8(QByteArray::fromStdString(row.bytes))) << row.bytes;
  }
}

}  // namespace
