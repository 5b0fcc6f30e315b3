// The screenshot area picker on a real X server, dragged with xdotool.
#include <gtest/gtest.h>

#include <memory>

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "vorn-gui-qt/platform/screen_capture.hh"
#include "vorn-gui-qt/platform/tests/x11/x11_helpers.hh"
#include "vorn-gui-qt/settings/screenshot_overlay.hh"

namespace {

using vorn::ScreenshotOverlay;
using vorn_x11_test::wait_for;
using vorn_x11_test::xdotool;

// A window of four coloured quarters at a known place on the screen.
class Target : public QWidget {
 public:
  static constexpr int left = 100;
  static constexpr int top = 120;
  static constexpr int side = 300;

  /// Where the window manager put it.
  QPoint origin() const { return mapToGlobal(QPoint(0, 0)); }

  Target() : QWidget(nullptr, Qt::FramelessWindowHint) { setGeometry(left, top, side, side); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int half = side / 2;
    painter.fillRect(0, 0, half, half, Qt::red);
    painter.fillRect(half, 0, half, half, Qt::green);
    painter.fillRect(0, half, half, half, Qt::blue);
    painter.fillRect(half, half, half, half, Qt::yellow);
  }
};

QString number(int value) { return QString::number(value); }

class PickerX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vorn::platform::screen_capture_available());
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    QTest::qWait(300);  // painted and composited
  }

  // Opens a picker and waits until it covers the screen.
  std::unique_ptr<ScreenshotOverlay> open() {
    auto picker = std::make_unique<ScreenshotOverlay>();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
    QTest::qWait(300);
    return picker;
  }

  // Presses the button at `from`, moves through the way to `to` and lets
  // go there.
  void drag(QPoint from, QPoint to, const char* button = "1") {
    const QPoint middle = (from + to) / 2;
    xdotool({QStringLiteral("mousemove"), number(from.x()), number(from.y()),
             QStringLiteral("mousedown"), QString::fromLatin1(button), QStringLiteral("mousemove"),
             number(middle.x()), number(middle.y()), QStringLiteral("mousemove"), number(to.x()),
             number(to.y()), QStringLiteral("mouseup"), QString::fromLatin1(button)});
  }

  Target target;
};

TEST_F(PickerX11, ADragGivesThePictureOfTheDraggedArea) {
  auto picker = open();
  QSignalSpy captured(picker.get(), &ScreenshotOverlay::captured);
  // From the middle of the red quarter to the middle of the yellow one.
  const QPoint from = target.origin() + QPoint(75, 75);
  const QPoint to = target.origin() + QPoint(225, 225);
  drag(from, to);
  ASSERT_TRUE(wait_for([&] { return captured.count() == 1; }));
  // Both the press and the release pixel are inside.
  ASSERT_EQ(QSize(151, 151), picker->result.size());
  QImage picture = picker->result.toImage();
  EXPECT_EQ(QColor(Qt::red).rgb(), picture.pixel(10, 10));
  EXPECT_EQ(QColor(Qt::green).rgb(), picture.pixel(140, 10));
  EXPECT_EQ(QColor(Qt::blue).rgb(), picture.pixel(10, 140));
  EXPECT_EQ(QColor(Qt::yellow).rgb(), picture.pixel(140, 140));
  // The picker stays for its owner to close.
  EXPECT_TRUE(picker->isVisible());
}

TEST_F(PickerX11, ADragUpAndLeftPicksTheSameArea) {
  auto picker = open();
  QSignalSpy captured(picker.get(), &ScreenshotOverlay::captured);
  drag(target.origin() + QPoint(225, 225), target.origin() + QPoint(75, 75));
  ASSERT_TRUE(wait_for([&] { return captured.count() == 1; }));
  EXPECT_EQ(QRect(target.origin() + QPoint(75, 75), QSize(151, 151)), picker->selection_rect());
  EXPECT_EQ(QColor(Qt::red).rgb(), picker->result.toImage().pixel(10, 10));
}

// A click or a slip of a few pixels sends nothing, least of all the whole
// desktop; a real drag afterwards still works.
TEST_F(PickerX11, AClickOrATinyDragPicksNothing) {
  auto picker = open();
  QSignalSpy captured(picker.get(), &ScreenshotOverlay::captured);
  xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("400"),
           QStringLiteral("click"), QStringLiteral("1")});
  drag(QPoint(400, 400), QPoint(403, 430));
  drag(QPoint(400, 400), QPoint(450, 402));
  QTest::qWait(300);
  EXPECT_EQ(0, captured.count());
  EXPECT_TRUE(picker->result.isNull());
  drag(QPoint(400, 400), QPoint(440, 430));
  ASSERT_TRUE(wait_for([&] { return captured.count() == 1; }));
  EXPECT_EQ(QSize(41, 31), picker->result.size());
}

TEST_F(PickerX11, OtherButtonsPickNothing) {
  auto picker = open();
  QSignalSpy captured(picker.get(), &ScreenshotOverlay::captured);
  drag(QPoint(200, 200), QPoint(400, 400), "3");
  drag(QPoint(200, 200), QPoint(400, 400), "2");
  QTest::qWait(300);
  EXPECT_EQ(0, captured.count());
  EXPECT_TRUE(picker->selection_rect().isEmpty());
}

TEST_F(PickerX11, EscClosesWithoutAPicture) {
  auto picker = open();
  QSignalSpy captured(picker.get(), &ScreenshotOverlay::captured);
  xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  EXPECT_TRUE(wait_for([&] { return !picker->isVisible(); }));
  EXPECT_EQ(0, captured.count());
}

// The picture is the desktop before the picker showed: the picker's own
// veil is not in it.
TEST_F(PickerX11, ThePictureHoldsTheDesktopWithoutThePicker) {
  auto picker = open();
  const QImage desktop = picker->desktop_picture().toImage();
  ASSERT_FALSE(desktop.isNull());
  EXPECT_EQ(vorn::platform::desktop_geometry().size(), desktop.size());
  EXPECT_EQ(QColor(Qt::green).rgb(), desktop.pixel(target.origin() + QPoint(225, 20)));
}

}  // namespace
