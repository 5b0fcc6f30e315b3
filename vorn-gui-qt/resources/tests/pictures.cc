// The bundle's pictures read by the format their bytes name.
#include "vorn-gui-qt/resources/pictures.hh"

#include <QImage>
#include <QMovie>

#include <gtest/gtest.h>

#include "vorn-gui-qt/resources/bundle.hh"

namespace {

using namespace vorn::resources;

TEST(BundlePictures, EachIsReadAsTheFormatOfItsBytesAndEqualsWhatQtFindsItself) {
  vorn::register_resources();
  const struct {
    const char* path;
    const char* format;
  } rows[] = {
      {":/logo", "png"},
      {":/logo@2x", "png"},
      {":/menu-bar/grey@2x", "png"},
      {":/menu-bar/red7", "png"},
      {":/onboarding/fast", "png"},
      {":/loading", "gif"},
      {":/onboarding/accept", "gif"},
      // Neither a picture nor a file: Qt is left to find out.
      {":/font/SourceSans", ""},
      {":/no/such/picture", ""},
  };
  for (const auto& row : rows) {
    const QString path = QString::fromLatin1(row.path);
    // Adds the path to each failure below, since the checks themselves do not name their row.
    SCOPED_TRACE(row.path);
    EXPECT_EQ(QByteArray(row.format), picture_format(path));
    const QPixmap read = picture(path);
    // Qt's own detection is the reference that the reading by format must equal.
    const QPixmap found(path);
    EXPECT_EQ(found.isNull(), read.isNull());
    // Where Qt finds no picture, as for the missing file, there are no sizes or pixels to compare.
    if (found.isNull()) continue;
    EXPECT_EQ(found.size(), read.size());
    EXPECT_EQ(found.devicePixelRatio(), read.devicePixelRatio()) << "an @2x picture is of ratio 2";
    EXPECT_TRUE(found.toImage() == read.toImage()) << "the same pixels";
  }
}

TEST(BundlePictures, IconsAndAnimations) {
  vorn::register_resources();
  const QIcon logo = icon(QStringLiteral(":/logo"));
  ASSERT_FALSE(logo.isNull());
  // Asks only that this size is among them: on a screen of a higher pixel ratio the icon may hold
  // the "@2x" picture too.
  EXPECT_TRUE(logo.availableSizes().contains(QSize(64, 64)));
  EXPECT_TRUE(icon(QStringLiteral(":/no/such/picture")).isNull());

  // Parent of both animations made below, which are deleted with it at the end of the test.
  QObject owner;
  QMovie* spinner = movie(QStringLiteral(":/loading"), &owner);
  EXPECT_EQ(&owner, spinner->parent());
  EXPECT_EQ(QByteArray("gif"), spinner->format());
  EXPECT_TRUE(spinner->isValid());
  EXPECT_EQ(QMovie::NotRunning, spinner->state()) << "made, not started";
  EXPECT_EQ(12, spinner->frameCount());
  // A missing file still gives an object, never null, so callers learn of the failure from
  // isValid.
  EXPECT_FALSE(movie(QStringLiteral(":/no/such/picture"), &owner)->isValid());
}

}  // namespace
