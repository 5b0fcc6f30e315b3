/*
 * Puts children with known size hints into panels and animated boxes and checks the heights these
 * publish and the places they give the children. The panel tests cover the sum of the children's
 * heights, its upper limit and the signals sent on show and hide. The box tests cover when a new
 * height takes effect, with and without animation, and how spare or lacking room is divided. Tests
 * that change a shown widget call settle() before they look at the layout.
 */
#include "vorn-gui-qt/toolkit/windows/panel.hh"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "vorn-gui-qt/toolkit/animation/animated_box.hh"
#include "vorn-gui-qt/toolkit/tests/hinted.hh"

namespace {

using vorn::AnimatedBox;
using vorn::Panel;
using vorn_test::Hinted;

// Delivers posted events, then handles what else is pending, so layout work queued by a change is
// done before the checks.
void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

TEST(PanelTest, PublishesItsChildrenHeightsUpToTheMaximum) {
  QWidget window;
  auto* panel = new Panel(new Hinted(320, 40), &window);
  window.show();
  settle();
  EXPECT_EQ(panel->sizeHint(), QSize(320, 40));
  EXPECT_EQ(panel->width(), Panel::panel_width);
  (new Hinted(320, 300, panel))->show();
  // Two children now count: 40 + 300 = 340.
  settle();
  EXPECT_EQ(panel->animated_height(), 340);
  auto* third = new Hinted(320, 300, panel);
  // A third child would make 640, so the published height stops at the initial maximum.
  third->show();
  settle();
  EXPECT_EQ(panel->animated_height(), Panel::initial_maximum_height);
  // Hiding a child takes it out of the sum.
  third->hide();
  settle();
  EXPECT_EQ(panel->animated_height(), 340);
  // Zero means no limit: the same three children then give the full 40 + 300 + 300 = 640.
  panel->set_maximum_height(0);
  third->show();
  settle();
  EXPECT_EQ(panel->animated_height(), 640);
}

TEST(PanelTest, AnnouncesItsColourWhenShownAndHidden) {
  QWidget window;
  auto* panel = new Panel(new Hinted(320, 40), &window);
  QSignalSpy colours(panel, &Panel::color_changed);
  QSignalSpy shown(panel, &Panel::shown);
  // There is no settle() in this test, so the signals must be out by the time show() or hide()
  // returns. The colour is announced both ways, but shown only on showing.
  window.show();
  ASSERT_EQ(colours.count(), 1);
  EXPECT_EQ(colours.at(0).at(0).value<QColor>(), QColor(Qt::white));
  EXPECT_EQ(shown.count(), 1);
  panel->hide();
  ASSERT_EQ(colours.count(), 2);
  EXPECT_EQ(colours.at(1).at(0).value<QColor>(), QColor(248, 248, 248));
  EXPECT_EQ(shown.count(), 1);
  panel->show();
  EXPECT_EQ(colours.count(), 3);
  EXPECT_EQ(shown.count(), 2);
}

TEST(AnimatedBoxTest, AHiddenBoxTakesTheNewHeightAtOnce) {
  AnimatedBox box(nullptr, 100);
  QSignalSpy resized(&box, &AnimatedBox::resized);
  new Hinted(100, 70, &box);
  new Hinted(150, 30, &box);
  // The box was never shown, so its duration of 100 plays no part: the hint is at once the widest
  // child by the summed heights, 150 x (70 + 30), and no resized signal is sent.
  box.adjust();
  EXPECT_EQ(box.sizeHint(), QSize(150, 100));
  EXPECT_EQ(resized.count(), 0);
}

TEST(AnimatedBoxTest, AVisibleBoxMovesToTheNewHeightThenSignals) {
  for (int duration : {0, 100}) {
    SCOPED_TRACE(duration);
    QWidget window;
    auto* box = new AnimatedBox(&window, duration);
    auto* child = new Hinted(100, 50, box);
    window.show();
    settle();
    // Created after the first layout has settled, so only the change from 50 to 90 is counted.
    QSignalSpy resized(box, &AnimatedBox::resized);
    child->set_hint(QSize(100, 90));
    settle();
    // With a duration the height must still be on its way after settle(). With 0 the signal has
    // already been sent by now, and waiting for another would time out.
    if (duration > 0) {
      EXPECT_EQ(resized.count(), 0);
      EXPECT_LT(box->animated_height(), 90);
      EXPECT_TRUE(resized.wait(1000));
    }
    EXPECT_EQ(resized.count(), 1);
    EXPECT_EQ(box->animated_height(), 90);
  }
}

TEST(AnimatedBoxTest, GrowingChildrenShareTheSpareHeight) {
  QWidget window;
  auto* box = new AnimatedBox(&window, 0);
  auto* fixed = new Hinted(100, 40, box);
  auto* first = new Hinted(100, 40, box);
  auto* second = new Hinted(100, 40, box);
  fixed->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  first->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  second->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  window.show();
  // A growing child already at its preferred height does not count as
  // growing; one away from it does.
  first->resize(100, 10);
  second->resize(100, 10);
  // The fixed child takes 40 of the 180 pixels, and the two growing ones share the remaining 140
  // as 70 each.
  box->setGeometry(0, 0, 100, 180);
  settle();
  EXPECT_EQ(fixed->geometry(), QRect(0, 0, 100, 40));
  EXPECT_EQ(first->geometry(), QRect(0, 40, 100, 70));
  EXPECT_EQ(second->geometry(), QRect(0, 110, 100, 70));
  // Back at its preferred 40, the second child no longer grows, so the first takes all that is
  // left: 200 - 40 - 40 = 120.
  second->resize(100, 40);
  box->resize(100, 200);
  settle();
  EXPECT_EQ(first->geometry(), QRect(0, 40, 100, 120));
  EXPECT_EQ(second->geometry(), QRect(0, 160, 100, 40));
}

TEST(AnimatedBoxTest, ChildrenWiderThanTheBoxShrinkOrOverflowBothSides) {
  QWidget window;
  auto* box = new AnimatedBox(&window, 0);
  auto* shrinking = new Hinted(140, 10, box);
  auto* rigid = new Hinted(140, 10, box);
  auto* narrow = new Hinted(60, 10, box);
  auto* expanding = new Hinted(60, 10, box);
  shrinking->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  rigid->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  narrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  expanding->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  window.show();
  // The box is 100 wide. The Preferred child shrinks from 140 to 100; the Fixed one keeps 140 and
  // is centred at (100 - 140) / 2 = -20; the narrow one is centred at (100 - 60) / 2 = 20; the
  // Expanding one widens to 100.
  box->setGeometry(0, 0, 100, 40);
  settle();
  EXPECT_EQ(shrinking->geometry(), QRect(0, 0, 100, 10));
  EXPECT_EQ(rigid->geometry(), QRect(-20, 10, 140, 10));
  EXPECT_EQ(narrow->geometry(), QRect(20, 20, 60, 10));
  EXPECT_EQ(expanding->geometry(), QRect(0, 30, 100, 10));
}

}  // namespace
