/*
 * Shows a round picture with a progress arc. Setting a picture finds or composes a canvas in Qt's
 * pixmap cache, and painting draws that canvas first and the arc over it. Two progress values work
 * together: the target decides whether there is an arc at all, while the shown value, moved by the
 * animation, decides how long it is.
 */
#include "vorn-gui-qt/toolkit/painting/progress_picture.hh"

#include <QPainter>
#include <QPixmapCache>
#include <QRadialGradient>

namespace vorn {

// The violet of the arc, darkened until it stands out at 3:1 from the white
// picture edge and the row around it.
const QColor ProgressPicture::progress_color = QColor::fromRgb(151, 132, 189, 255);

namespace {

/// The picture's edge fades out between these radii.
constexpr double fade_start = 21;
constexpr double fade_end = ProgressPicture::picture_side / 2.0;

/// The canvases in Qt's pixmap cache: the empty one, and one per picture
/// (by the picture's cache key, which changes with its pixels).
const QString empty_key = QStringLiteral("vorn.ProgressPicture.empty");
const QString canvas_key = QStringLiteral("vorn.ProgressPicture.%1");

QPixmap empty_canvas() {
  QPixmap canvas;
  // The cache may drop entries at any time, so a miss is normal and the canvas is simply made
  // again.
  if (QPixmapCache::find(empty_key, &canvas)) return canvas;
  canvas = QPixmap(ProgressPicture::side, ProgressPicture::side);
  canvas.fill(Qt::transparent);
  QPixmapCache::insert(empty_key, canvas);
  return canvas;
}

}  // namespace

ProgressPicture::ProgressPicture(QWidget* parent) : QWidget(parent), canvas(empty_canvas()) {
  setMinimumSize(side, side);
  setMaximumSize(side, side);
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}

ProgressPicture::ProgressPicture(const QPixmap& picture, QWidget* parent)
    : ProgressPicture(parent) {
  set_pixmap(picture);
}

ProgressPicture::ProgressPicture(const QString& path, QWidget* parent)
    : ProgressPicture(QPixmap(path), parent) {}

void ProgressPicture::set_pixmap(const QPixmap& picture) {
  // Copies of a pixmap have the same cache key until one is changed, so widgets given the same
  // picture share one composed canvas.
  const QString key = canvas_key.arg(picture.cacheKey());
  if (!QPixmapCache::find(key, &canvas)) {
    canvas = compose(picture);
    QPixmapCache::insert(key, canvas);
  }
  Q_EMIT pixmap_changed();
  adjustSize();
  update();
}

QPixmap ProgressPicture::compose(const QPixmap& picture) {
  QPixmap composed(side, side);
  composed.fill(Qt::transparent);
  QPainter painter(&composed);
  painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
  const QRect disk(picture_offset, picture_offset, picture_side, picture_side);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(disk);

  QPixmap mask(picture_side, picture_side);
  mask.fill(Qt::transparent);
  {
    // The block ends this painter before the mask is drawn into the round picture.
    QPainter mask_painter(&mask);
    mask_painter.setRenderHint(QPainter::Antialiasing);
    mask_painter.setPen(Qt::NoPen);
    const QPointF centre(fade_end, fade_end);
    // The arguments are centre, outer radius, focal point and focal radius: stop 0 lies at radius
    // 21 and stop 1 at `fade_end`, so everything within 21 stays opaque.
    QRadialGradient fade(centre, fade_end, centre, fade_start);
    fade.setColorAt(0, QColor(255, 255, 255, 255));
    fade.setColorAt(1, QColor(255, 255, 255, 0));
    mask_painter.setBrush(fade);
    mask_painter.drawEllipse(0, 0, picture_side, picture_side);
  }
  QPixmap round(picture_side, picture_side);
  round.fill(Qt::transparent);
  {
    QPainter round_painter(&round);
    if (!picture.isNull()) {
      QPixmap source = picture;
      // scaled() keeps the pixel ratio, so a picture with ratio 2 would be drawn at half the size.
      // Only the local copy is changed.
      source.setDevicePixelRatio(1);
      // A picture that is not square leaves a strip uncovered: one of 200 by 100 fills only the
      // upper half, and the white disk shows below it.
      round_painter.drawPixmap(
          0, 0,
          source.scaled(picture_side, picture_side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // Keeps what is already drawn, multiplied by the mask's alpha; the mask's own colour does not
    // matter.
    round_painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    round_painter.drawPixmap(0, 0, mask);
  }
  painter.drawPixmap(disk.topLeft(), round);
  painter.end();
  return composed;
}

void ProgressPicture::set_count(int count) {
  shown_count = count;
  update();
  Q_EMIT count_changed(count);
}

void ProgressPicture::set_progress(float progress) {
  // The same share read again (a row's progress is read every second)
  // starts no animation: a list of idle rows stays idle.
  if (progress == target_progress) return;
  if (animation == nullptr) {
    // Made on the first change and then reused, hence KeepWhenStopped below: deletion on stopping
    // would leave this pointer dangling.
    animation = new QPropertyAnimation(this, "shown_progress", this);
    animation->setDuration(animation_ms);
    animation->setEasingCurve(QEasingCurve::Linear);
  }
  animation->stop();
  animation->setStartValue(QVariant::fromValue(target_progress));
  animation->setEndValue(QVariant::fromValue(progress));
  animation->start(QAbstractAnimation::KeepWhenStopped);
  // Replaced only after the old target has served as the start value above.
  target_progress = progress;
  update();
  Q_EMIT progress_changed(progress);
}

void ProgressPicture::set_shown_progress(float progress) {
  current_progress = progress;
  update();
}

int ProgressPicture::ring_span() const {
  // A target of zero removes the arc at once, even while the animation is still running down.
  if (target_progress <= 0) return 0;
  // Qt counts positive arc angles counter-clockwise, so the minus sign makes the arc grow
  // clockwise; a shown value of 0.25 spans a quarter of `full_ring`.
  return static_cast<int>(-current_progress * full_ring);
}

void ProgressPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
  painter.drawPixmap(0, 0, canvas);
  if (target_progress > 0) {
    QPen pen(progress_color, ring_width);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen straddles the outline, half its width on either side, so the square is `ring_width`
    // smaller than the widget.
    painter.drawArc(QRect(ring_inset, ring_inset, side - ring_width, side - ring_width), ring_start,
                    ring_span());
  }
}

}  // namespace vorn
