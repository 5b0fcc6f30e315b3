// The coloured widget base under the pointer.
#include "vorn-gui-qt/toolkit/painting/colored_widget.hh"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class Item : public vorn::ColoredWidget {
 public:
  using vorn::ColoredWidget::ColoredWidget;
  int clicks = 0;

 protected:
  void clicked() override { ++clicks; }
};

QColor background(const QWidget& widget) {
  return widget.palette().color(QPalette::Active, QPalette::Window);
}

void enter(QWidget& widget) {
  QEnterEvent event(QPointF(5, 5), QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(&widget, &event);
}

void leave(QWidget& widget) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(&widget, &event);
}

TEST(ColoredWidget, AClickableOneHighlightsUnderThePointerAndComesBack) {
  const QColor colour(227, 227, 227);
  Item item(nullptr, colour, true);
  EXPECT_TRUE(item.autoFillBackground());
  EXPECT_EQ(background(item), colour);
  enter(item);
  EXPECT_EQ(background(item), vorn::ColoredWidget::highlight);
  EXPECT_EQ(item.cursor().shape(), Qt::PointingHandCursor);
  leave(item);
  EXPECT_EQ(background(item), colour);
  EXPECT_EQ(item.cursor().shape(), Qt::ArrowCursor);
}

TEST(ColoredWidget, AnotherKeepsItsColourCursorAndIgnoresClicks) {
  Item item(nullptr, Qt::white, false);
  item.resize(50, 20);
  const Qt::CursorShape shape = item.cursor().shape();
  enter(item);
  QTest::mouseClick(&item, Qt::LeftButton);
  EXPECT_EQ(background(item), QColor(Qt::white));
  EXPECT_EQ(item.cursor().shape(), shape);
  EXPECT_EQ(item.clicks, 0);
}

TEST(ColoredWidget, AClickInsideCountsAndAReleaseOutsideDoesNot) {
  Item item(nullptr, Qt::white, true);
  item.resize(60, 30);
  QTest::mouseClick(&item, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(item.clicks, 1);
  QTest::mousePress(&item, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseRelease(&item, Qt::LeftButton, {}, QPoint(100, 10));
  QTest::mouseClick(&item, Qt::RightButton, {}, QPoint(10, 10));
  EXPECT_EQ(item.clicks, 1);
}

TEST(ColoredWidget, SizeHintIsThePreferredWidthAndTheCurrentHeight) {
  Item item(nullptr, Qt::white, false);
  item.resize(10, 57);
  EXPECT_EQ(item.sizeHint(), QSize(vorn::ColoredWidget::default_width, 57));
}

}  // namespace
