// The gradient bar, the separator line and the picture widget, painted.
#include <QImage>
#include <QPixmap>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "vorn-gui-qt/toolkit/painting/gradient_bar.hh"
#include "vorn-gui-qt/toolkit/painting/picture_widget.hh"
#include "vorn-gui-qt/toolkit/painting/separator_line.hh"

namespace {

// grab() renders the widget into a pixmap, so a widget that was never shown can be checked pixel
// by pixel.
QImage painted(QWidget& widget) { return widget.grab().toImage(); }

TEST(SeparatorLine, TheGreyRowIsInsetAtBothEndsAndTheWhiteOnlyAtTheLeft) {
  for (int margin : {0, 15}) {
    QWidget parent;
    // The line inherits the black palette, which keeps pixels it leaves unpainted from passing for
    // its white.
    parent.setAutoFillBackground(true);
    parent.setPalette(QPalette(Qt::black));
    vorn::SeparatorLine line(&parent, margin);
    line.resize(100, 2);
    const QImage image = painted(line);
    // Stops here if the grab is scaled, since the pixel coordinates below assume one image pixel
    // per widget pixel.
    ASSERT_EQ(image.height(), 2);
    const QColor grey = vorn::SeparatorLine::line_color;
    for (int x = 0; x < 100; ++x) {
      // With margin 15 the grey runs from x = 15 to 85 inclusive and the white from 15 to 99; with
      // margin 0 both fill the row.
      const bool grey_here = x >= margin && x <= 100 - margin;
      const bool white_here = x >= margin;
      EXPECT_EQ(image.pixelColor(x, 0) == grey, grey_here) << margin << " " << x;
      EXPECT_EQ(image.pixelColor(x, 1) == QColor(Qt::white), white_here) << margin << " " << x;
    }
  }
}

TEST(SeparatorLine, LayoutsKeepItTwoPixelsHighAndGiveItTheWidth) {
  QWidget panel;
  auto* layout = new QVBoxLayout(&panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* line = new vorn::SeparatorLine(&panel, 15);
  layout->addWidget(line);
  layout->addStretch();
  panel.resize(240, 100);
  panel.show();
  // Lays the panel out now instead of on a later event, so the sizes can be read at once.
  layout->activate();
  // The line asks for no width of its own; the 240 pixels come from the layout, and the stretch
  // takes the other 98 rows.
  EXPECT_EQ(line->sizeHint(), QSize(0, 2));
  EXPECT_EQ(line->size(), QSize(240, 2));
}

TEST(GradientBar, PaintsTheGradientAndTheLineAndFollowsItsWidth) {
  QWidget panel;
  auto* layout = new QVBoxLayout(&panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new vorn::GradientBar(&panel);
  layout->addWidget(bar);
  layout->addStretch();
  panel.resize(320, 200);
  panel.show();
  layout->activate();
  EXPECT_EQ(bar->size(), QSize(320, vorn::GradientBar::height_hint));
  EXPECT_EQ(bar->sizeHint(), QSize(320, vorn::GradientBar::height_hint));
  const QMargins margins = bar->bar_layout()->contentsMargins();
  EXPECT_EQ(margins, QMargins(12, 10, 12, 5));

  const QImage image = painted(*bar);
  EXPECT_EQ(image.pixelColor(0, 0), vorn::GradientBar::top_color);
  EXPECT_EQ(image.pixelColor(160, 1), vorn::GradientBar::line_color);
  // Row 30 is far enough down to be close to the bottom colour; the tolerance of 2 absorbs
  // rounding in the gradient.
  const QColor low = image.pixelColor(160, 30);
  EXPECT_NEAR(low.red(), vorn::GradientBar::bottom_color.red(), 2);
  EXPECT_NEAR(low.green(), vorn::GradientBar::bottom_color.green(), 2);
  EXPECT_LT(low.red(), image.pixelColor(160, 3).red());
}

TEST(PictureWidget, PaintsItsPictureAtTheCornerAndAsksForItsSize) {
  QPixmap picture(20, 10);
  picture.fill(Qt::red);
  vorn::PictureWidget widget(picture);
  EXPECT_EQ(widget.sizeHint(), QSize(20, 10));
  widget.resize(30, 30);
  const QImage image = painted(widget);
  EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(19, 9), QColor(Qt::red));
  // The widget is 30 x 30 but the picture covers only 20 x 10, so this point shows that it is not
  // stretched to fit.
  EXPECT_NE(image.pixelColor(25, 25), QColor(Qt::red));

  // At a pixel ratio of 2, 40 x 20 pixels cover 20 x 10 in widget units, which is what the hint
  // must report. The pixmap stays unfilled because only its size is read.
  QPixmap doubled(40, 20);
  doubled.setDevicePixelRatio(2);
  widget.set_picture(doubled);
  EXPECT_EQ(widget.sizeHint(), QSize(20, 10));
}

}  // namespace
