// The tray icon in each of its looks as the tray host of a real desktop
// shows it. With VORN_SCREENS_DIR set (a folder) the looks are also kept
// there side by side, enlarged, as tray-looks.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

#include "vorn-gui-qt/app/tray_icon.hh"
#include "vorn-gui-qt/platform/tests/x11/x11_helpers.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"

namespace {

using vorn::TrayIcon;
using vorn_x11_test::wait_for;

// The looks are told apart by their colour: a share of the icon's pixels
// (an eighth: a moving frame is blurred) must be of the look's kind.
bool greyish(QColor c) {
  return c.red() > 110 && c.red() < 200 && std::abs(c.red() - c.green()) < 16 &&
         std::abs(c.green() - c.blue()) < 16;
}
bool whitish(QColor c) { return c.red() > 225 && c.green() > 225 && c.blue() > 225; }
bool reddish(QColor c) { return c.red() > 180 && c.green() < 140 && c.blue() < 140; }

double share(const QImage& image, const std::function<bool(QColor)>& kind) {
  int found = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) found += kind(image.pixelColor(x, y)) ? 1 : 0;
  return image.width() * image.height() > 0
             ? static_cast<double>(found) / (image.width() * image.height())
             : 0;
}

constexpr int scale = 4;
constexpr int tile_gap = 12;
constexpr int label_height = 24;
// The strip of screen beside the icon that each tile shows.
constexpr int strip_left = 16;

TEST(TrayLooksX11, EveryLookShowsInTheTray) {
  ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
  TrayIcon tray(vorn::tray_grey);
  tray.show();
  QSystemTrayIcon* icon = tray.system_tray_icon();
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_TRUE(wait_for([&] { return icon->geometry().left() > screen->geometry().center().x(); }))
      << "the tray host never placed the icon";
  const QRect place = icon->geometry();
  auto shot = [&] {
    return screen->grabWindow(0, place.x(), place.y(), place.width(), place.height()).toImage();
  };
  auto tile = [&] {
    return screen->grabWindow(0, place.x() - strip_left, place.y(), place.width() + strip_left,
                              place.height());
  };
  const struct {
    const char* label;
    const TrayIcon::Animation* look;
    std::function<bool(QColor)> kind;
  } looks[] = {{"grey: not signed in", &vorn::tray_grey, greyish},
               {"white: idle", &vorn::tray_white, whitish},
               {"red: waiting for you", &vorn::tray_red, reddish},
               {"red, moving: running", &vorn::tray_red_animated, reddish},
               {"white, moving", &vorn::tray_white_animated, whitish}};
  std::vector<std::pair<QString, QPixmap>> tiles;
  for (const auto& entry : looks) {
    SCOPED_TRACE(entry.label);
    tray.set_state(*entry.look);
    EXPECT_TRUE(wait_for([&] { return share(shot(), entry.kind) > 0.12; }, 10000))
        << "the look never showed";
    EXPECT_EQ(entry.look->count() > 1, tray.animating());
    tiles.emplace_back(QString::fromLatin1(entry.label), tile());
    if (entry.look == &vorn::tray_red_animated) {
      // A running transfer's icon moves: a later frame differs.
      const QImage first = shot();
      EXPECT_TRUE(wait_for([&] { return shot() != first; }, 10000)) << "the icon stands still";
      tiles.emplace_back(QStringLiteral("(a later frame)"), tile());
    }
  }

  const QString folder = qEnvironmentVariable("VORN_SCREENS_DIR");
  if (folder.isEmpty()) return;
  const QSize cell = tiles.front().second.size() * scale;
  const int width = static_cast<int>(tiles.size()) * (cell.width() + tile_gap) + tile_gap;
  QImage sheet(width, tile_gap + cell.height() + label_height, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  painter.setFont(vorn::styles::body.font);
  painter.setPen(vorn::styles::body.color);
  int x = tile_gap;
  for (const auto& [label, picture] : tiles) {
    painter.drawPixmap(QRect(QPoint(x, tile_gap), cell), picture);
    painter.drawText(QRect(x, tile_gap + cell.height(), cell.width(), label_height),
                     Qt::AlignLeft | Qt::AlignVCenter, label);
    x += cell.width() + tile_gap;
  }
  painter.end();
  EXPECT_TRUE(sheet.save(folder + QStringLiteral("/tray-looks.png")));
}

}  // namespace
