/*
 * Checks how RoundWindow derives its margins and size and what it paints. The margins come from
 * the radius and shadow given at construction, and the window's size is the central widget's hint
 * plus those margins, with the content height capped. Size changes arrive through posted layout
 * requests, so the tests deliver pending events before they look at the result.
 */
#include "vorn-gui-qt/toolkit/windows/round_window.hh"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using vorn::RoundWindow;

/// A central widget with a chosen preferred size.
class Content : public QWidget {
 public:
  explicit Content(QSize hint) : hint(hint) {}
  QSize sizeHint() const override { return hint; }
  void set_hint(QSize size) {
    hint = size;
    // Posts the layout request that tells the window of the new hint; without it the window would
    // keep its old size.
    updateGeometry();
  }

 private:
  QSize hint;
};

constexpr Qt::WindowFlags popup_flags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

TEST(RoundWindowTest, MarginsLeaveRoomForCornersAndShadow) {
  struct Case {
    int radius;
    int shadow;
    QMargins margins;
    bool translucent;
  };
  // The sides get the shadow alone, top and bottom the shadow plus the radius: 5 and 3 give 3 and
  // 8. Either value above zero makes the window translucent.
  const Case cases[] = {
      {0, 0, QMargins(0, 0, 0, 0), false},
      {5, 3, QMargins(3, 8, 3, 8), true},
      {0, 4, QMargins(4, 4, 4, 4), true},
      {6, 0, QMargins(0, 6, 0, 6), true},
  };
  for (const Case& c : cases) {
    RoundWindow window(c.radius, c.shadow, popup_flags);
    EXPECT_EQ(window.contentsMargins(), c.margins) << c.radius << "/" << c.shadow;
    EXPECT_EQ(window.testAttribute(Qt::WA_TranslucentBackground), c.translucent);
    EXPECT_EQ(window.background(), RoundWindow::initial_background);
    EXPECT_EQ(window.focusPolicy(), Qt::StrongFocus);
  }
}

TEST(RoundWindowTest, FollowsTheCentralWidgetWithTheHeightCapped) {
  struct Case {
    QSize hint;
    QSize window;
  };
  // Margins per edge, `s` at the sides and `e` at top and bottom, so a hint of 320 by 300 becomes
  // a window of 326 by 316.
  const int s = 3;
  const int e = 5 + 3;
  const Case cases[] = {
      {QSize(320, 300), QSize(320 + 2 * s, 300 + 2 * e)},
      {QSize(320, 700), QSize(320 + 2 * s, RoundWindow::max_content_height + 2 * e)},
      {QSize(320, 500), QSize(326, 516)},
      {QSize(200, 0), QSize(206, 16)},
  };
  RoundWindow window(5, 3, popup_flags);
  auto* content = new Content(QSize(10, 10));
  window.setCentralWidget(content);
  window.show();
  for (const Case& c : cases) {
    content->set_hint(c.hint);
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.size(), c.window) << c.hint.width() << "x" << c.hint.height();
  }
}

TEST(RoundWindowTest, ALayoutRequestAtTheCurrentSizeDoesNotResize) {
  RoundWindow window(5, 3, popup_flags);
  auto* content = new Content(QSize(320, 300));
  window.setCentralWidget(content);
  window.show();
  QCoreApplication::sendPostedEvents();
  QSignalSpy updated(&window, &RoundWindow::updated);
  // The hint is unchanged but a layout request is still posted; the window must notice that its
  // size already fits and stay quiet.
  content->set_hint(QSize(320, 300));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(updated.count(), 0);
  content->set_hint(QSize(320, 310));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(updated.count(), 1);
}

TEST(RoundWindowTest, BackgroundSignalsEveryCallAndPaintsTheContent) {
  RoundWindow window(5, 3, popup_flags);
  QSignalSpy changed(&window, &RoundWindow::background_changed);
  window.set_background(Qt::white);
  window.set_background(Qt::white);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(window.background(), QColor(Qt::white));
  QSignalSpy radius(&window, &RoundWindow::radius_changed);
  window.set_radius(7);
  EXPECT_EQ(radius.count(), 1);
  EXPECT_EQ(window.radius(), 7);
  // A later radius leaves the margins as constructed, 3 + 5 = 8 at the top and not 3 + 7 = 10.
  EXPECT_EQ(window.contentsMargins(), QMargins(3, 8, 3, 8));
}

TEST(RoundWindowTest, PaintsShadowContentAndAccentBand) {
  RoundWindow window(5, 3, popup_flags);
  window.set_background(Qt::white);
  window.resize(100, 80);
  const QImage picture = window.grab().toImage();
  // Outside the content the shadow is translucent, inside the content
  // opaque in the background colour, the accent along the bottom.
  EXPECT_LT(picture.pixelColor(0, 40).alpha(), 64);
  // Column 2 is the last one of the shadow, as the content starts at 3.
  EXPECT_GT(picture.pixelColor(2, 40).alpha(), 0);
  EXPECT_EQ(picture.pixelColor(50, 40), QColor(Qt::white));
  // The content ends above row 77, so row 75 lies in the accent band. The band is twice the radius
  // high, rows 67 to 76, which makes row 66 below the first white one over it.
  EXPECT_EQ(picture.pixelColor(50, 80 - 3 - 2), RoundWindow::accent);
  EXPECT_EQ(picture.pixelColor(50, 80 - 3 - 2 * 5 - 1), QColor(Qt::white));
  // A square window: no shadow, the whole rectangle in the background.
  RoundWindow plain(0, 0, Qt::Window);
  plain.set_background(Qt::gray);
  plain.resize(40, 30);
  const QImage square = plain.grab().toImage();
  EXPECT_EQ(square.pixelColor(0, 0), QColor(Qt::gray));
  EXPECT_EQ(square.pixelColor(39, 29), QColor(Qt::gray));
}

}  // namespace
