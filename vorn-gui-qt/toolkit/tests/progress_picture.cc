/*
 * Checks the round progress picture through its composed pixmap, a grab of the widget and its
 * progress values. The target given to set_progress is reported at once, while the shown progress,
 * which the ring is checked against, follows by animation. The tests therefore look at both values
 * and wait in real time in between.
 */
#include "vorn-gui-qt/toolkit/painting/progress_picture.hh"

#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "vorn-gui-qt/toolkit/tests/pictures.hh"

namespace {

using vorn_test::filled;

using vorn::ProgressPicture;

TEST(ProgressPictureTest, DrawsThePictureOnAWhiteDiskAndNoRingAtFirst) {
  ProgressPicture picture(filled(QSize(100, 50), Qt::red));
  EXPECT_EQ(picture.minimumSize(), QSize(56, 56));
  EXPECT_EQ(picture.maximumSize(), QSize(56, 56));
  const QImage canvas = picture.pixmap().toImage();
  const int o = ProgressPicture::picture_offset;
  // A 100 x 50 picture becomes 50 x 25 at the disk's top; the rest is white.
  EXPECT_EQ(canvas.pixelColor(28, o + 12), QColor(Qt::red));
  // The picture covers 25 rows from the offset, so row 40 is below it but still on the disk.
  EXPECT_EQ(canvas.pixelColor(28, o + 40), QColor(Qt::white));
  EXPECT_EQ(canvas.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(picture.ring_span(), 0);
  // A null pixmap must still give the white disk with transparent corners.
  const QImage grey = ProgressPicture(QPixmap()).pixmap().toImage();
  EXPECT_EQ(grey.pixelColor(28, 28), QColor(Qt::white));
  EXPECT_EQ(grey.pixelColor(0, 0).alpha(), 0);
}

TEST(ProgressPictureTest, TheRingGrowsToEachTargetFromThePreviousOne) {
  ProgressPicture picture(filled(QSize(50, 50), Qt::blue));
  QSignalSpy progress(&picture, &ProgressPicture::progress_changed);
  picture.set_progress(0.5f);
  ASSERT_EQ(progress.count(), 1);
  EXPECT_FLOAT_EQ(progress.at(0).at(0).toFloat(), 0.5f);
  EXPECT_FLOAT_EQ(picture.progress(), 0.5f);
  EXPECT_LT(picture.shown_progress(), 0.5f);
  // The wait has to end while the animation is still running, as the next checks need a value
  // strictly between 0 and 0.5.
  QTest::qWait(200);
  // Part of the way, then a new target: the animation restarts from 0.5.
  EXPECT_GT(picture.shown_progress(), 0.0f);
  EXPECT_LT(picture.shown_progress(), 0.5f);
  picture.set_progress(0.8f);
  EXPECT_FLOAT_EQ(picture.shown_progress(), 0.5f);
  // Polls while the event loop runs, for at most 3000 milliseconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return picture.shown_progress() >= 0.8f; }, 3000));
  EXPECT_FLOAT_EQ(picture.shown_progress(), 0.8f);
  // The span is negative because Qt counts positive angles counter-clockwise, and the ring runs
  // clockwise.
  EXPECT_EQ(picture.ring_span(), static_cast<int>(-0.8f * ProgressPicture::full_ring));
  // The ring is drawn in its colour where it starts.
  const QImage drawn = picture.grab().toImage();
  // Near the right edge at mid height of the 56-pixel widget, the three o'clock point where Qt's
  // angles begin.
  const QColor ring = drawn.pixelColor(53, 28);
  EXPECT_EQ(ring, ProgressPicture::progress_color);
  // The same target again starts nothing.
  picture.set_progress(0.8f);
  // The two signals are those for 0.5 and 0.8.
  EXPECT_EQ(2, progress.count());
  EXPECT_FLOAT_EQ(picture.shown_progress(), 0.8f);
  // Going back to zero clears the ring at once: the span is checked without any wait.
  picture.set_progress(0.0f);
  EXPECT_EQ(picture.ring_span(), 0);
}

// The count needs no picture, and the signal carries the new value.
TEST(ProgressPictureTest, TheCountIsKeptAndSignalled) {
  ProgressPicture picture;
  QSignalSpy count(&picture, &ProgressPicture::count_changed);
  picture.set_count(3);
  EXPECT_EQ(picture.count(), 3);
  ASSERT_EQ(count.count(), 1);
  EXPECT_EQ(count.at(0).at(0).toInt(), 3);
}

}  // namespace
