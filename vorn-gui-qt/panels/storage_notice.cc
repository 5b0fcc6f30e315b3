/*
 * Builds a framed notice whose text is fixed at construction from the account's byte count, and
 * hides it on a timer or a mouse release. The owner calls place() to set its geometry, and again
 * when the parent's size changes, since nothing here follows the parent.
 */
#include "vorn-gui-qt/panels/storage_notice.hh"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "vorn-gui-qt/hub/state.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/styles.hh"
#include "vorn-gui-qt/toolkit/text_helpers.hh"

namespace vorn {

using panel_texts::text;

const QString StorageNotice::picture_path = QStringLiteral(":/monetisation/thermometer");

StorageNotice::StorageNotice(State* state, QWidget* parent)
    : QFrame(parent), text_label(new QLabel(this)) {
  setObjectName(QStringLiteral("storage-notice"));
  setFrameShape(QFrame::StyledPanel);
  setStyleSheet(QStringLiteral(
      "vorn--StorageNotice, QFrame#storage-notice { background: white; border: 1px solid "
      "rgb(227, 227, 227); border-radius: 4px; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(margin, margin, margin, margin);
  auto* picture = new QLabel(this);
  picture->setPixmap(QPixmap(picture_path));
  row->addWidget(picture, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  auto* title = new QLabel(text(panel_texts::storage_title), this);
  styles::tab_title_current.apply(title);
  column->addWidget(title);
  const std::int64_t bytes = state->account().account_bytes_a.get();
  text_label->setText(bytes > 0 ? text(panel_texts::storage_text).arg(format_byte_size(bytes))
                                : text(panel_texts::storage_unknown));
  text_label->setWordWrap(true);
  styles::body.apply(text_label);
  column->addWidget(text_label);
  row->addLayout(column, 1);
  timer.setSingleShot(true);
  connect(&timer, &QTimer::timeout, this, &QWidget::hide);
  // The 6000 ms run from construction, not from the moment the notice is placed or shown.
  timer.start(shown_ms);
}

void StorageNotice::place() {
  QWidget* owner = parentWidget();
  if (owner == nullptr) return;
  const int width = owner->width() - 2 * margin;
  // The wrapped text makes the height depend on the width; sizeHint() serves when no such height
  // is given. In a 400 x 300 parent the width is 384, and a height of 60 puts the top at 300 - 60
  // - 8 = 232.
  const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
  setGeometry(margin, owner->height() - height - margin, width, height);
  raise();
}

void StorageNotice::mouseReleaseEvent(QMouseEvent*) { hide(); }

}  // namespace vorn
