/*
 * Exercises IconButton through its constructor, set_picture, clicks and synthetic enter and leave
 * events, then reads back the shown picture, the cursor and the path. Each picture is a single
 * colour, so one pixel tells which is shown: red for edit, blue for its hover variant, green for
 * plain. Nothing here waits, so a change must be complete when the event call returns.
 */
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "vorn-gui-qt/toolkit/tests/events.hh"
#include "vorn-gui-qt/toolkit/tests/pictures.hh"

namespace {

using vorn::IconButton;
using vorn_test::pixel;

class IconButtonTest : public testing::Test {
 protected:
  vorn_test::Pictures pictures;
  const QString edit = pictures.make(QStringLiteral("edit"), QSize(32, 32), Qt::red);
  // No test names this member: the button has to find the blue picture by itself, starting from
  // the path of edit.
  const QString edit_hover = pictures.make(QStringLiteral("edit-hover"), QSize(32, 32), Qt::blue);
  const QString plain = pictures.make(QStringLiteral("plain"), QSize(24, 12), Qt::green);
  const QString doubled = pictures.make(QStringLiteral("doubled@2x"), QSize(32, 32), Qt::red);
};

TEST_F(IconButtonTest, ShowsThePictureAtItsNaturalOrRequestedSize) {
  struct Case {
    QString path;
    QSize requested;
    QSize shown;
  };
  // A request with one negative side counts as no request, so (-1, 5) leaves plain at 24 by 12,
  // while (0, 0) is taken literally. A missing file gives an empty size.
  const Case cases[] = {
      {edit, QSize(-1, -1), QSize(32, 32)},
      {edit, QSize(16, 20), QSize(16, 20)},
      {plain, QSize(-1, 5), QSize(24, 12)},
      {plain, QSize(0, 0), QSize(0, 0)},
      {pictures.missing(QStringLiteral("nothing")), QSize(-1, -1), QSize(0, 0)},
      // A double-size picture shows at its pixel size, as its hover
      // variant does.
      {doubled, QSize(-1, -1), QSize(32, 32)},
      {doubled, QSize(20, 20), QSize(20, 20)},
  };
  for (const Case& c : cases) {
    IconButton button(c.path, nullptr, c.requested);
    EXPECT_EQ(button.sizeHint(), c.shown) << c.path.toStdString();
    EXPECT_EQ(button.shown_picture().deviceIndependentSize().toSize(), c.shown);
    // Equal logical and pixel sizes pin the pixel ratio to 1: at ratio 2, the 32 by 32 doubled
    // picture would measure 16 by 16 above.
    EXPECT_EQ(button.shown_picture().size(), c.shown);
    EXPECT_EQ(button.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
  }
}

TEST_F(IconButtonTest, HoverShowsTheHoverVariantAndTheHand) {
  IconButton button(edit, nullptr, QSize(16, 16));
  vorn_test::enter(&button);
  EXPECT_EQ(pixel(button.shown_picture()), QColor(Qt::blue));
  EXPECT_EQ(button.shown_picture().size(), QSize(16, 16));
  EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(button.path(), edit);
  vorn_test::leave(&button);
  EXPECT_EQ(pixel(button.shown_picture()), QColor(Qt::red));
  EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(IconButtonTest, WithoutAHoverVariantOnlyTheCursorChanges) {
  IconButton button(plain);
  vorn_test::enter(&button);
  EXPECT_EQ(pixel(button.shown_picture()), QColor(Qt::green));
  EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(IconButtonTest, ADisabledButtonIgnoresTheEnterButLeavingStillRestores) {
  IconButton button(edit);
  vorn_test::enter(&button);
  // Disabled while hovered, the button must still undo the hover on leaving, or it would stay blue
  // with a hand cursor.
  button.setEnabled(false);
  vorn_test::leave(&button);
  EXPECT_EQ(pixel(button.shown_picture()), QColor(Qt::red));
  EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
  vorn_test::enter(&button);
  EXPECT_EQ(pixel(button.shown_picture()), QColor(Qt::red));
  EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(IconButtonTest, ANewPictureKeepsTheLastSizeForTheNextLeave) {
  IconButton button(edit, nullptr, QSize(16, 16));
  // Without a size the new picture shows at its natural 24 by 12, yet the 16 by 16 from the
  // constructor is what the next leave goes back to.
  button.set_picture(plain);
  EXPECT_EQ(button.shown_picture().size(), QSize(24, 12));
  EXPECT_EQ(button.path(), plain);
  vorn_test::leave(&button);
  EXPECT_EQ(button.shown_picture().size(), QSize(16, 16));
  EXPECT_EQ(pixel(button.shown_picture()), QColor(Qt::green));
  // With true as the last argument the picture is swapped without becoming the button's own, so
  // path() still names plain.
  button.set_picture(edit, QSize(8, 8), true);
  EXPECT_EQ(button.path(), plain);
}

TEST_F(IconButtonTest, EveryClickRunsTheCallbackOnceAndADisabledButtonNone) {
  int runs = 0;
  IconButton button(edit, nullptr, QSize(-1, -1), [&] { ++runs; });
  button.resize(button.sizeHint());
  QTest::mouseClick(&button, Qt::LeftButton);
  button.click();
  EXPECT_EQ(runs, 2);
  button.setEnabled(false);
  QTest::mouseClick(&button, Qt::LeftButton);
  button.click();
  EXPECT_EQ(runs, 2);
  // Passes if a click with no callback set simply returns.
  IconButton without_callback(edit);
  without_callback.click();
}

}  // namespace
