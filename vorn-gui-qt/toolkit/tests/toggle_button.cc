/*
 * Drives a ToggleButton with clicks and pointer events and checks its state, its signals and the
 * picture it shows. Each picture is one plain colour, so a single pixel tells which of them is on
 * display.
 */
#include "vorn-gui-qt/toolkit/widgets/toggle_button.hh"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "vorn-gui-qt/toolkit/tests/events.hh"
#include "vorn-gui-qt/toolkit/tests/pictures.hh"

namespace {

using vorn::ToggleButton;
using vorn_test::pixel;

class ToggleButtonTest : public testing::Test {
 protected:
  // Must stay the first member: the paths below are initialised in order of declaration and are
  // made through it.
  vorn_test::Pictures pictures;
  // The pictures are 46 pixels wide and high, twice the 23 the tests display them at, so the size
  // check proves that they are scaled.
  const QString off = pictures.make(QStringLiteral("off"), QSize(46, 46), Qt::white);
  const QString off_hover = pictures.make(QStringLiteral("off-hover"), QSize(46, 46), Qt::gray);
  const QString on = pictures.make(QStringLiteral("on"), QSize(46, 46), Qt::black);
};

TEST_F(ToggleButtonTest, EachClickSwitchesThePictureAndSignalsTheNewState) {
  ToggleButton button(off, on, true, nullptr, QSize(23, 23));
  // The spies record from here on and are not cleared between clicks, so the counts below are
  // running totals.
  QSignalSpy switched_on(&button, &ToggleButton::switched_on);
  QSignalSpy switched_off(&button, &ToggleButton::switched_off);
  EXPECT_EQ(button.state(), ToggleButton::On);
  EXPECT_EQ(pixel(button.shown_picture()), QColor(Qt::black));

  button.click();
  EXPECT_EQ(button.state(), ToggleButton::Off);
  EXPECT_EQ(pixel(button.shown_picture()), QColor(Qt::white));
  EXPECT_EQ(switched_off.count(), 1);
  EXPECT_EQ(switched_on.count(), 0);

  button.click();
  EXPECT_EQ(button.state(), ToggleButton::On);
  EXPECT_EQ(switched_on.count(), 1);
  EXPECT_EQ(switched_off.count(), 1);
  // The display size holds across switches.
  EXPECT_EQ(button.shown_picture().size(), QSize(23, 23));
}

TEST_F(ToggleButtonTest, ThePointerPartOfTheStateFollowsEnterAndLeave) {
  ToggleButton button(off, on, false, nullptr, QSize(23, 23));
  struct Step {
    const char* what;
    std::function<void()> act;
    ToggleButton::State state;
    QColor shown;
  };
  // Each step starts from the state the one before it left, so their order matters. OffHover comes
  // with two pictures: entering shows the gray hover picture, while a click under the pointer
  // shows the plain white one. A repeated enter changes nothing.
  const Step steps[] = {
      {"enter", [&] { vorn_test::enter(&button); }, ToggleButton::OffHover, Qt::gray},
      {"enter again", [&] { vorn_test::enter(&button); }, ToggleButton::OffHover, Qt::gray},
      {"click", [&] { button.click(); }, ToggleButton::OnHover, Qt::black},
      {"leave", [&] { vorn_test::leave(&button); }, ToggleButton::On, Qt::black},
      {"enter", [&] { vorn_test::enter(&button); }, ToggleButton::OnHover, Qt::black},
      {"click", [&] { button.click(); }, ToggleButton::OffHover, Qt::white},
      {"leave", [&] { vorn_test::leave(&button); }, ToggleButton::Off, Qt::white},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(button.state(), step.state) << step.what;
    EXPECT_EQ(pixel(button.shown_picture()), step.shown) << step.what;
  }
}

}  // namespace
