#pragma once
// The round picture with a progress ring at the head of a transaction row.

#include <QColor>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QString>
#include <QWidget>

namespace vorn {

/// ProgressPicture is a 56 x 56 widget that shows a picture with a soft
/// round edge on a white disk and, while the progress is above 0, a ring
/// around it that grows clockwise from the 50-degree point. A new progress
/// value is reached over one second, always starting from the previous
/// target. It also carries a count that it does not draw. Pictures made
/// from the same picture share their pixels (a list of a thousand rows of
/// one peer holds one), and the ring's animation is made only once a
/// progress is set.
class ProgressPicture : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QPixmap pixmap READ pixmap WRITE set_pixmap NOTIFY pixmap_changed)
  Q_PROPERTY(float shown_progress READ shown_progress WRITE set_shown_progress)
  Q_PROPERTY(float progress READ progress WRITE set_progress NOTIFY progress_changed)
  Q_PROPERTY(int count READ count WRITE set_count NOTIFY count_changed)

 public:
  static constexpr int side = 56;
  /// The picture, and the white disk under it.
  static constexpr int picture_side = 50;
  static constexpr int picture_offset = (side - picture_side) / 2;
  /// The ring: its pen, its square, where it starts (sixteenths of a
  /// degree) and the span of a progress of 1.
  static constexpr int ring_width = 4;
  static constexpr int ring_inset = ring_width / 2;
  static constexpr int ring_start = 50 * 16;
  static constexpr int full_ring = 360 * 16;
  static constexpr int animation_ms = 1000;
  static const QColor progress_color;

  explicit ProgressPicture(QWidget* parent = nullptr);
  ProgressPicture(const QPixmap& picture, QWidget* parent = nullptr);
  ProgressPicture(const QString& path, QWidget* parent = nullptr);

  /// The composed picture (disk and round picture), without the ring.
  QPixmap pixmap() const { return canvas; }
  void set_pixmap(const QPixmap& picture);
  int count() const { return shown_count; }
  float progress() const { return target_progress; }
  float shown_progress() const { return current_progress; }
  /// The span the ring is drawn with now, in sixteenths of a degree
  /// (negative: clockwise); 0 when no ring shows.
  int ring_span() const;

 Q_SIGNALS:
  void pixmap_changed();
  void count_changed(int count);
  void progress_changed(float progress);

 public Q_SLOTS:
  void set_count(int count);
  /// Animates the ring from the previous target to `progress` (0 to 1).
  void set_progress(float progress);
  void set_shown_progress(float progress);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  /// The disk with `picture` on it, its edge faded.
  static QPixmap compose(const QPixmap& picture);

  QPixmap canvas;
  int shown_count = 0;
  float target_progress = 0;
  float current_progress = 0;
  QPropertyAnimation* animation = nullptr;
};

}  // namespace vorn
