#pragma once
// The client's icon in the notification area and its looks.
#include <cstdint>
#include <unordered_map>

#include <QObject>
#include <QPixmap>
#include <QString>
#include <QSystemTrayIcon>

#include "vimo/core/printable.hh"

class QTimer;

namespace vorn {

/// TrayIcon owns the notification-area icon and shows one look at a time:
/// a still picture, or an animation of numbered pictures played in a loop
/// at one frame every 80 ms. The timer runs only while the look has more
/// than one frame.
class TrayIcon : public QObject, public vimo::Printable {
  Q_OBJECT

 public:
  static constexpr int frame_interval_ms = 80;
  /// The width of the still looks' pictures; smaller frames are doubled
  /// for the tray.
  static constexpr int still_size = 32;

  /// Animation is a look: a picture name, or a name pattern holding "%1"
  /// for the frame number with the number of frames and the first one.
  class Animation {
   public:
    /// `count` 0: no picture; 1: the still picture `pattern`; more: the
    /// frames `first` to `first` + `count` - 1.
    Animation(const QString& pattern, std::uint64_t count, std::uint64_t first);

    /// Advances to the next frame and returns it, loading each frame once.
    /// A frame that does not load is a null pixmap. The reference stays
    /// valid while the animation lives.
    const QPixmap& next_frame();

    const QString& pattern() const { return pattern_; }
    std::uint64_t count() const { return count_; }
    std::uint64_t first() const { return first_; }
    /// The number of the frame shown last (first - 1 before the first).
    std::uint64_t current() const { return current_; }

   private:
    QString pattern_;
    std::uint64_t count_;
    std::uint64_t first_;
    std::uint64_t current_;
    std::unordered_map<std::uint64_t, QPixmap> cache_;
  };

  /// Builds the icon (not visible) with its first look. The platform's
  /// icon is made when first needed: on a desktop with a StatusNotifier
  /// host that is a conversation on the session bus, which a start
  /// should not wait for before its first window.
  TrayIcon(const Animation& animation, QObject* parent = nullptr);
  ~TrayIcon() override;

  /// Replaces the look, from its first frame, and makes the icon visible.
  void set_state(const Animation& animation);
  void show();
  void hide();
  /// The icon itself, for its menu and its place (made if it was not).
  QSystemTrayIcon* system_tray_icon();
  const Animation& animation() const { return animation_; }
  /// Whether the frame timer runs.
  bool animating() const;

  void print(std::ostream& out) const override;

 Q_SIGNALS:
  /// The person clicked the icon (the platform icon's own signal).
  void activated(QSystemTrayIcon::ActivationReason reason);

 public Q_SLOTS:
  /// Shows the next frame of the look.
  void update_icon();

 private:
  void start();

  QSystemTrayIcon* icon_ = nullptr;
  QTimer* timer_;
  Animation animation_;
};

// The tray's looks: red and moving while transfers wait for the user to
// take them, red and still while transfers run, white when idle and signed
// in, grey when not.
inline const TrayIcon::Animation tray_red_animated(QStringLiteral(":/menu-bar/red%1"), 18, 1);
inline const TrayIcon::Animation tray_white_animated(QStringLiteral(":/menu-bar/white%1"), 18, 1);
inline const TrayIcon::Animation tray_white(QStringLiteral(":/menu-bar/white@2x"), 1, 0);
inline const TrayIcon::Animation tray_red(QStringLiteral(":/menu-bar/red@2x"), 1, 0);
inline const TrayIcon::Animation tray_grey(QStringLiteral(":/menu-bar/grey@2x"), 1, 0);

}  // namespace vorn
