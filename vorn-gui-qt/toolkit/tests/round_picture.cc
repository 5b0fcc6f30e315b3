/*
 * Checks RoundPicture pixel by pixel: the source fills the circle, the corners stay transparent,
 * and a new picture leaves nothing of the old one.
 */
#include "vorn-gui-qt/toolkit/painting/round_picture.hh"

#include <QImage>

#include <gtest/gtest.h>

#include "vorn-gui-qt/toolkit/tests/pictures.hh"

namespace {

using vorn_test::filled;

using vorn::RoundPicture;

TEST(RoundPictureTest, SqueezesThePictureIntoTheCircleAndLeavesTheCornersClear) {
  RoundPicture round(filled(QSize(200, 100), Qt::red), QSize(64, 64));
  const QImage image = round.round().toImage();
  ASSERT_EQ(image.size(), QSize(64, 64));
  EXPECT_EQ(image.pixelColor(32, 32), QColor(Qt::red));
  // Row 1 proves that the aspect ratio is dropped: kept, the 200 by 100 source would shrink to 64
  // by 32 and cover rows 16 to 47 only.
  EXPECT_EQ(image.pixelColor(32, 1).red(), 255);
  for (QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63)}) {
    EXPECT_EQ(image.pixelColor(corner).alpha(), 0);
  }
  EXPECT_EQ(round.minimumSize(), QSize(64, 64));
  EXPECT_EQ(round.maximumSize(), QSize(64, 64));
}

TEST(RoundPictureTest, ANewPictureReplacesTheOldWholly) {
  RoundPicture round(filled(QSize(10, 10), Qt::red), QSize(25, 25));
  // A null pixmap has to clear the circle, not leave the red one standing.
  round.set_pixmap(QPixmap());
  const QImage empty = round.round().toImage();
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 25; ++x) ASSERT_EQ(empty.pixelColor(x, y).alpha(), 0) << x << "," << y;
  }
  round.set_pixmap(filled(QSize(10, 10), Qt::blue));
  EXPECT_EQ(round.round().toImage().pixelColor(12, 12), QColor(Qt::blue));
}

}  // namespace
