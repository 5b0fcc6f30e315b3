// The bundle against the table of its names, and what its files hold.
#include "vorn-gui-qt/resources/bundle.hh"

#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QSize>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// Every name of the bundle, kept beside this test.
QStringList table_names() {
  // Read from the source tree, not from the bundle, so the table is independent of what it checks.
  QFile file(QStringLiteral(VORN_SOURCE_DIR "/vorn-gui-qt/resources/tests/bundle_names.txt"));
  // ASSERT_TRUE cannot stand in a function that returns a value. When the file does not open, the
  // test has failed already and the list comes back empty.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << file.fileName().toStdString();
  QStringList names;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) names.append(line);
  }
  names.sort();
  return names;
}

bool is_font(const QString& name) { return name.startsWith(QStringLiteral(":/font/")); }

QSize size_of(const QString& name) { return QImageReader(name).size(); }

TEST(Bundle, ListingEqualsTheTable) {
  vorn::register_resources();
  const QStringList table = table_names();
  const QStringList listing = vorn::resources::listing();
  // Fixes the table's own length: a name dropped from the table and the bundle alike would pass
  // the comparisons below.
  ASSERT_EQ(table.size(), 258);
  const QSet<QString> in_table(table.begin(), table.end());
  const QSet<QString> in_bundle(listing.begin(), listing.end());
  for (const QString& missing : in_table - in_bundle)
    ADD_FAILURE() << "missing from the bundle: " << missing.toStdString();
  for (const QString& extra : in_bundle - in_table)
    ADD_FAILURE() << "not in the table: " << extra.toStdString();
  // The sets swallow duplicates, so a name listed twice in the bundle passes both loops and shows
  // only here.
  EXPECT_EQ(listing.size(), table.size());
}

TEST(Bundle, EveryPictureReadsAndItsVariantsMatchItsSize) {
  vorn::register_resources();
  // The first group is lazy, so it stops where the suffixes begin: "a-hover@2x" gives the base "a"
  // and fills group 4, "a@2x-hover" gives the same base and fills group 2. A name without a suffix
  // is its own base.
  static const QRegularExpression variant(QStringLiteral("^(.*?)(@2x)?(-hover|-active)?(@2x)?$"));
  for (const QString& name : table_names()) {
    if (is_font(name)) continue;
    QImageReader reader(name);
    const QSize size = reader.size();
    ASSERT_TRUE(reader.canRead()) << name.toStdString() << ": "
                                  << reader.errorString().toStdString();
    EXPECT_FALSE(QImage(name).isNull()) << name.toStdString();
    const auto match = variant.match(name);
    const bool doubled = match.capturedLength(2) > 0 || match.capturedLength(4) > 0;
    const QString base = match.captured(1);
    // A plain picture has nothing to be measured against, nor has a variant whose base is not in
    // the bundle.
    if (base == name || !QFile::exists(base)) continue;
    // For a base of 16x16, "@2x" must be 32x32, while "-hover" alone must stay 16x16.
    const QSize expected = doubled ? size_of(base) * 2 : size_of(base);
    EXPECT_EQ(size, expected) << name.toStdString() << " against " << base.toStdString();
  }
}

TEST(Bundle, AnimationsAreGifsWithFrames) {
  vorn::register_resources();
  struct Row {
    const char* name;
    QSize size;
  };
  const Row rows[] = {
      {":/loading", {16, 16}},
      {":/login/preboarding", {500, 466}},
      {":/onboarding/accept", {500, 466}},
      {":/onboarding/always_available", {500, 466}},
      {":/onboarding/send_to_a_contact", {500, 466}},
      {":/onboarding/send_to_an_email_address", {500, 466}},
      {":/onboarding/send_to_self", {500, 466}},
  };
  for (const Row& row : rows) {
    QImageReader reader(QString::fromUtf8(row.name));
    EXPECT_EQ(reader.format(), QByteArray("gif")) << row.name;
    EXPECT_EQ(reader.size(), row.size) << row.name;
    EXPECT_TRUE(reader.supportsAnimation()) << row.name;
    // A still GIF also passes supportsAnimation, which speaks of the format; the count shows that
    // there is something to play.
    EXPECT_GT(reader.imageCount(), 1) << row.name;
  }
}

TEST(Bundle, TrayPicturesHaveTheirSizes) {
  vorn::register_resources();
  for (int frame = 1; frame <= 18; ++frame) {
    EXPECT_EQ(size_of(QStringLiteral(":/menu-bar/red%1").arg(frame)), QSize(16, 16)) << frame;
    EXPECT_EQ(size_of(QStringLiteral(":/menu-bar/white%1").arg(frame)), QSize(16, 16)) << frame;
  }
  // These are not twice the frames above: red and white are 34 a side, where doubling 16 would
  // give 32, as grey has.
  EXPECT_EQ(size_of(QStringLiteral(":/menu-bar/white@2x")), QSize(34, 34));
  EXPECT_EQ(size_of(QStringLiteral(":/menu-bar/red@2x")), QSize(34, 34));
  EXPECT_EQ(size_of(QStringLiteral(":/menu-bar/grey@2x")), QSize(32, 32));
}

}  // namespace
