// The tray icon's looks and their frames.
#include "vorn-gui-qt/app/tray_icon.hh"

#include <vector>

#include <QImage>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include "vorn-gui-qt/resources/bundle.hh"

namespace {

using Animation = vorn::TrayIcon::Animation;

// Pixmaps hold premultiplied pixels: compare in that form.
QImage argb(const QImage& image) {
  // QImage can treat equal pictures in different formats as unequal, so both sides of a comparison
  // pass through here.
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(TrayAnimation, TheFramesRunFromTheFirstAndLoopEachLoadedFromItsFile) {
  // Needed before any path starting with ":/" is opened; without it the images would load as null.
  vorn::register_resources();
  Animation red(QStringLiteral(":/menu-bar/red%1"), 18, 1);
  // Nothing has been shown yet. The counter stands at 0 although the frames of this look are
  // numbered from 1 to 18.
  EXPECT_EQ(red.current(), 0u);
  // If neighbouring frames looked alike, or both failed to load, the comparisons below could not
  // tell a wrong frame from the right one.
  EXPECT_NE(argb(QImage(QStringLiteral(":/menu-bar/red1"))),
            argb(QImage(QStringLiteral(":/menu-bar/red2"))))
      << "the frames move";
  // The second round checks the wrap: the 19th call must give frame 1 again, not 0 or 19.
  for (int round = 0; round < 2; ++round) {
    for (std::uint64_t frame = 1; frame <= 18; ++frame) {
      const QPixmap& picture = red.next_frame();
      EXPECT_EQ(red.current(), frame);
      ASSERT_FALSE(picture.isNull()) << frame;
      EXPECT_EQ(argb(picture.toImage()),
                argb(QImage(QStringLiteral(":/menu-bar/red%1").arg(frame))))
          << frame;
    }
  }
}

TEST(TrayAnimation, StillEmptyAndMissingFrames) {
  vorn::register_resources();
  Animation still(QStringLiteral(":/menu-bar/white@2x"), 1, 0);
  const QPixmap& once = still.next_frame();
  EXPECT_EQ(once.size(), QSize(34, 34));
  // Loading the picture from its file again would give a pixmap with a new key.
  EXPECT_EQ(still.next_frame().cacheKey(), once.cacheKey()) << "loaded once";
  EXPECT_EQ(still.current(), 0u);

  Animation none(QStringLiteral(":/menu-bar/red%1"), 0, 1);
  EXPECT_TRUE(none.next_frame().isNull());
  // Asked twice because a loop without frames has nowhere to wrap to and must still answer with an
  // empty picture.
  EXPECT_TRUE(none.next_frame().isNull());

  // There is no white0: that frame is empty, the loop goes on.
  Animation short_loop(QStringLiteral(":/menu-bar/white%1"), 3, 0);
  // Three frames counted from 0 run 0, 1, 2 and then 0, 1 again. The missing frame keeps its turn,
  // so it comes back empty on the second pass too.
  const struct {
    std::uint64_t frame;
    bool empty;
  } expected[] = {{0, true}, {1, false}, {2, false}, {0, true}, {1, false}};
  for (const auto& step : expected) {
    // This call advances the loop, so the frame number may be checked only after it.
    EXPECT_EQ(short_loop.next_frame().isNull(), step.empty) << step.frame;
    EXPECT_EQ(short_loop.current(), step.frame);
  }
}

TEST(TrayIcon, OnlyALookOfSeveralFramesRunsTheTimer) {
  vorn::register_resources();
  vorn::TrayIcon icon(vorn::tray_grey);
  EXPECT_FALSE(icon.animating());
  EXPECT_FALSE(icon.system_tray_icon()->isVisible());
  EXPECT_FALSE(icon.system_tray_icon()->icon().isNull());

  icon.set_state(vorn::tray_red_animated);
  EXPECT_TRUE(icon.animating());
  EXPECT_EQ(icon.animation().current(), 1u) << "the first frame shows at once";
  // Steps the look by hand. No event loop runs in this case, so the timer cannot add steps, and
  // two calls after frame 1 give exactly 3.
  icon.update_icon();
  icon.update_icon();
  EXPECT_EQ(icon.animation().current(), 3u);
  // The same look again starts from its first frame.
  icon.set_state(vorn::tray_red_animated);
  EXPECT_EQ(icon.animation().current(), 1u);

  // Looks of a single frame: switching to one must also stop the timer that the animated look
  // started.
  for (const auto* still : {&vorn::tray_white, &vorn::tray_red, &vorn::tray_grey}) {
    icon.set_state(*still);
    EXPECT_FALSE(icon.animating()) << still->pattern().toStdString();
    EXPECT_EQ(icon.animation().pattern(), still->pattern());
  }
  // The icon advances a copy of its own. If it moved the shared constant, the next user of that
  // look would start in the middle.
  EXPECT_EQ(vorn::tray_red_animated.current(), 0u) << "the constants stay at their start";
}

// The platform's icon asks the session bus for a tray host when it is
// made: a start makes it once it is to be seen, not with its first window.
TEST(TrayIcon, ThePlatformIconIsMadeWhenFirstNeededAndForwardsItsClicks) {
  vorn::register_resources();
  vorn::TrayIcon icon(vorn::tray_white_animated);
  icon.hide();
  // Searched among the children because system_tray_icon() hands out an icon even before a show,
  // as the case above relies on, and would spoil the check.
  EXPECT_TRUE(icon.findChildren<QSystemTrayIcon*>().isEmpty()) << "made by a hide";
  EXPECT_FALSE(icon.animating()) << "nothing to see moves";

  std::vector<QSystemTrayIcon::ActivationReason> clicks;
  QObject::connect(&icon, &vorn::TrayIcon::activated,
                   [&](QSystemTrayIcon::ActivationReason reason) { clicks.push_back(reason); });
  icon.show();
  ASSERT_EQ(1, icon.findChildren<QSystemTrayIcon*>().size());
  QSystemTrayIcon* platform = icon.system_tray_icon();
  // The accessor returns the icon that show made and does not make a second one.
  EXPECT_EQ(icon.findChildren<QSystemTrayIcon*>().front(), platform) << "one icon";
  EXPECT_TRUE(platform->isVisible());
  EXPECT_FALSE(platform->icon().isNull()) << "made with its look's first frame";
  EXPECT_TRUE(icon.animating());
  EXPECT_EQ(icon.animation().current(), 1u);
  // Emitted by hand in place of real clicks. Each reason must come out of the outer icon unchanged
  // and in the same order.
  Q_EMIT platform->activated(QSystemTrayIcon::Trigger);
  Q_EMIT platform->activated(QSystemTrayIcon::Context);
  EXPECT_EQ((std::vector<QSystemTrayIcon::ActivationReason>{QSystemTrayIcon::Trigger,
                                                            QSystemTrayIcon::Context}),
            clicks);
  icon.hide();
  // Hiding keeps the platform icon, so the pointer taken earlier can still be used.
  EXPECT_FALSE(platform->isVisible());
}

}  // namespace
