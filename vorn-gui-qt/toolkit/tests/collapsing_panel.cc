#include "vorn-gui-qt/toolkit/animation/collapsing_panel.hh"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "vorn-gui-qt/toolkit/tests/hinted.hh"

namespace {

using vorn::CollapsingPanel;
using vorn_test::Hinted;

class CollapsingPanelTest : public testing::Test {
 protected:
  CollapsingPanelTest() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(panel);
    window.show();
  }

  /// Waits until the panel rests in `state`.
  bool rests_in(CollapsingPanel::State state) {
    return QTest::qWaitFor([&] { return panel->state() == state; }, 2000);
  }

  QWidget window;
  Hinted* content = new Hinted(200, 120);
  CollapsingPanel* panel = new CollapsingPanel(content);
};

TEST_F(CollapsingPanelTest, OpensToItsContentOnceTheContentLaysOut) {
  QSignalSpy expanding(panel, &CollapsingPanel::expanding);
  QSignalSpy expanded(panel, &CollapsingPanel::expanded);
  QSignalSpy heights(panel, &CollapsingPanel::height_changed);
  EXPECT_EQ(panel->animated_height(), 0);
  content->set_hint(QSize(200, 100));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(expanding.count(), 1);
  EXPECT_EQ(panel->state(), CollapsingPanel::Opening);
  ASSERT_TRUE(expanded.wait(2000));
  EXPECT_EQ(panel->state(), CollapsingPanel::Open);
  EXPECT_EQ(panel->animated_height(), 100);
  EXPECT_EQ(panel->sizeHint(), QSize(200, 100));
  EXPECT_GT(heights.count(), 2);
  EXPECT_TRUE(panel->isVisible());
  // Open already: without force nothing moves.
  panel->expand();
  EXPECT_EQ(expanding.count(), 1);
  panel->expand(true);
  EXPECT_EQ(expanding.count(), 1);
}

TEST_F(CollapsingPanelTest, CollapsesToNothingAndHides) {
  content->set_hint(QSize(200, 100));
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->animated_height() == 100; }, 2000));
  ASSERT_TRUE(rests_in(CollapsingPanel::Open));
  QSignalSpy collapsing(panel, &CollapsingPanel::collapsing);
  QSignalSpy collapsed(panel, &CollapsingPanel::collapsed);
  panel->collapse();
  panel->collapse();
  EXPECT_EQ(collapsing.count(), 1);
  ASSERT_TRUE(collapsed.wait(2000));
  EXPECT_EQ(panel->animated_height(), 0);
  EXPECT_TRUE(panel->isHidden());
  panel->collapse();
  EXPECT_EQ(collapsing.count(), 1);
  // Content growing while closed does not open the panel.
  content->set_hint(QSize(200, 150));
  QTest::qWait(50);
  EXPECT_EQ(panel->state(), CollapsingPanel::Closed);
  panel->expand();
  ASSERT_TRUE(rests_in(CollapsingPanel::Open));
  EXPECT_EQ(panel->animated_height(), 150);
}

TEST_F(CollapsingPanelTest, FollowsTheContentWhileOpen) {
  content->set_hint(QSize(200, 100));
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->animated_height() == 100; }, 2000));
  ASSERT_TRUE(rests_in(CollapsingPanel::Open));
  content->set_hint(QSize(200, 60));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(panel->state(), CollapsingPanel::Opening);
  ASSERT_TRUE(rests_in(CollapsingPanel::Open));
  EXPECT_EQ(panel->animated_height(), 60);
}

TEST_F(CollapsingPanelTest, AContentThatGrowsWhileOpeningIsFollowedToItsNewHeight) {
  QSignalSpy expanding(panel, &CollapsingPanel::expanding);
  content->set_hint(QSize(200, 40));
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(panel->state(), CollapsingPanel::Opening);
  // Rows that come after the first, within the opening's time.
  content->set_hint(QSize(200, 80));
  QCoreApplication::sendPostedEvents();
  content->set_hint(QSize(200, 120));
  QCoreApplication::sendPostedEvents();
  ASSERT_TRUE(rests_in(CollapsingPanel::Open));
  EXPECT_EQ(panel->animated_height(), 120);
  EXPECT_EQ(expanding.count(), 1);
}

TEST_F(CollapsingPanelTest, ACollapseWhileOpeningTurnsBackFromWhereItIs) {
  content->set_hint(QSize(200, 100));
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(panel->state(), CollapsingPanel::Opening);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->animated_height() > 20; }, 2000));
  panel->collapse();
  const int turned_at = panel->animated_height();
  EXPECT_GT(turned_at, 0);
  EXPECT_LT(turned_at, 100);
  QTest::qWait(30);
  EXPECT_LE(panel->animated_height(), turned_at);
  ASSERT_TRUE(rests_in(CollapsingPanel::Closed));
  // And an expand while closing turns back again.
  panel->expand();
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->animated_height() > 10; }, 2000));
  panel->collapse();
  panel->expand();
  EXPECT_EQ(panel->state(), CollapsingPanel::Opening);
  ASSERT_TRUE(rests_in(CollapsingPanel::Open));
  EXPECT_EQ(panel->animated_height(), 100);
}

}  // namespace
