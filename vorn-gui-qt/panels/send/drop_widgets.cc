#include "vorn-gui-qt/panels/send/drop_widgets.hh"

#include <QDropEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/panels/send/local_paths.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"
#include "vorn-gui-qt/toolkit/widgets/toggle_button.hh"

VIMO_LOG_COMPONENT("vorn.DropZone");

namespace vorn {

using panel_texts::text;

const QColor DropZone::ground(250, 250, 250);
const QString FilesSummary::files_picture = QStringLiteral(":/send/files");
const QString FilesSummary::files_hover_picture = QStringLiteral(":/send/files-hover");
const QString FilesSummary::show_picture = QStringLiteral(":/send/show-files");
const QString FilesSummary::hide_picture = QStringLiteral(":/send/hide-files");
const QColor DropArea::frame_color(190, 190, 190);
const QColor DropArea::highlight_fill(254, 254, 254);
const QString DropArea::picture_path = QStringLiteral(":/send/drop-files");

// --- DropZone ----------------------------------------------------------------

DropZone::DropZone(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

void DropZone::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ground);
  painter.drawRect(QRect(0, 0, width(), height()));
}

void DropZone::dropEvent(QDropEvent* event) {
  VIMO_LOG(2, "drop");
  for (const QByteArray& path : local_paths(event->mimeData())) {
    event->acceptProposedAction();
    VIMO_LOG(3, "dropped %s", path.toStdString());
    Q_EMIT file_dropped(path);
  }
  Q_EMIT drop_done();
}

// --- FilesSummary ------------------------------------------------------------

FilesSummary::FilesSummary(QWidget* parent)
    : DropZone(parent),
      button(new IconButton(files_picture, this)),
      label(new QLabel(this)),
      list_toggle(new ToggleButton(show_picture, hide_picture, true, this,
                                   QSize(toggle_side, toggle_side))) {
  setFixedHeight(line_height);
  auto* layout = new QHBoxLayout(this);
  layout->setAlignment(Qt::AlignVCenter);
  layout->setContentsMargins(left_margin, 0, right_margin, 0);
  layout->setSpacing(spacing);
  layout->addWidget(button, 0);
  layout->addWidget(label, 1);
  layout->addWidget(list_toggle, 0);
  styles::drop_hint.apply(label);
  plain_text::make_plain(label);
  button->installEventFilter(this);
  label->installEventFilter(this);
}

void FilesSummary::set_text(const QString& shown, bool remember) {
  label->setText(plain_text::inline_text(shown));
  if (remember) resting = label->text();
}

bool FilesSummary::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter:
    case QEvent::DragEnter:
      if (watched == button) button->set_picture(files_hover_picture);
      if (watched == label) {
        resting = label->text();
        label->setText(text(panel_texts::summary_hint));
      }
      break;
    case QEvent::Leave:
    case QEvent::DragLeave:
    case QEvent::WindowBlocked:
      button->set_picture(files_picture);
      if (watched == label) label->setText(resting);
      break;
    case QEvent::MouseButtonRelease:
      if (watched == button || watched == label) Q_EMIT clicked();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// --- DropArea ----------------------------------------------------------------

DropArea::DropArea(QWidget* parent)
    : DropZone(parent),
      picture_label(new QLabel(this)),
      title_label(new QLabel(text(panel_texts::drop_title), this)),
      detail_label(new QLabel(text(panel_texts::drop_detail), this)) {
  setFixedHeight(area_height);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(0);
  picture_label->setPixmap(QPixmap(picture_path));
  layout->addWidget(picture_label, 0, Qt::AlignCenter);
  styles::drop_title.apply(title_label);
  layout->addWidget(title_label, 0, Qt::AlignCenter);
  styles::drop_detail.apply(detail_label);
  layout->addWidget(detail_label, 0, Qt::AlignCenter);
  layout->addStretch(0);
  setCursor(Qt::PointingHandCursor);
}

QRect DropArea::frame() const {
  return QRect(QPoint(frame_inset, frame_inset),
               QPoint(width() - frame_inset - 1, height() - frame_inset - 1));
}

void DropArea::set_lit(bool on) {
  lit = on;
  repaint();
}

void DropArea::enterEvent(QEnterEvent* event) {
  set_lit(true);
  QWidget::enterEvent(event);
}

void DropArea::leaveEvent(QEvent* event) {
  set_lit(false);
  QWidget::leaveEvent(event);
}

void DropArea::dragEnterEvent(QDragEnterEvent* event) {
  set_lit(true);
  // Left unaccepted: the enclosing view takes the drag.
  QWidget::dragEnterEvent(event);
}

void DropArea::dragLeaveEvent(QDragLeaveEvent* event) {
  set_lit(false);
  QWidget::dragLeaveEvent(event);
}

void DropArea::mouseReleaseEvent(QMouseEvent*) {
  set_lit(false);
  Q_EMIT clicked();
}

void DropArea::paintEvent(QPaintEvent* event) {
  DropZone::paintEvent(event);
  QPainter painter(this);
  painter.setPen(QPen(frame_color, 1, Qt::DashLine));
  if (lit)
    painter.setBrush(highlight_fill);
  else
    painter.setBrush(Qt::NoBrush);
  painter.drawRect(frame());
}

}  // namespace vorn
