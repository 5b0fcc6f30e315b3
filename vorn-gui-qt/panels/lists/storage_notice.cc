/*
 * Builds a framed note with a picture, a title, a storage line and a link, and hides it again. The
 * texts are filled once, in the constructor, and the closing timer starts there too. The parent
 * calls place() for the geometry, since no layout does it. The timer, a click on the note and a
 * click on the link all end in hide(), so the object lives on with its parent.
 */
#include "vorn-gui-qt/panels/lists/storage_notice.hh"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"

VIMO_LOG_COMPONENT("vorn.StorageNotice");

namespace vorn {

namespace t = panel_texts;
using panel_texts::text;

const QString StorageNotice::picture_path = QStringLiteral(":/monetisation/thermometer");

StorageNotice::StorageNotice(State* hub, QWidget* parent)
    : QFrame(parent), state(hub), text_label(new QLabel(this)), link_label(new QLabel(this)) {
  setObjectName(QStringLiteral("storage-notice"));
  setFrameShape(QFrame::StyledPanel);
  // QLabel is itself a QFrame, so the rule names the object: without the id each label inside
  // would get the border too.
  setStyleSheet(QStringLiteral(
      "QFrame#storage-notice { background: white; border: 1px solid rgb(227, 227, 227);"
      " border-radius: 4px; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(margin, margin, margin, margin);
  row->setSpacing(margin);
  auto* picture = new QLabel(this);
  picture->setPixmap(QPixmap(picture_path));
  row->addWidget(picture, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(line_spacing);
  auto* title = new QLabel(text(t::storage_title), this);
  styles::result_name_bold.apply(title);
  column->addWidget(title);
  // Read once, here. Zero or less counts as not known and picks the text without a number.
  const std::int64_t bytes = state->account().account_bytes_a.get();
  text_label->setText(bytes > 0 ? text(t::storage_text).arg(format_byte_size(bytes))
                                : text(t::storage_unknown));
  text_label->setWordWrap(true);
  styles::row_text.apply(text_label);
  column->addWidget(text_label);
  link_label->setText(text(t::storage_link));
  link_label->setObjectName(QStringLiteral("storage-link"));
  styles::item_detail_hover.apply(link_label);
  link_label->setCursor(Qt::PointingHandCursor);
  link_label->installEventFilter(this);
  column->addWidget(link_label);
  row->addLayout(column, 1);
  timer.setSingleShot(true);
  connect(&timer, &QTimer::timeout, this, &QWidget::hide);
  timer.start(shown_ms);
}

void StorageNotice::place() {
  QWidget* owner = parentWidget();
  if (owner == nullptr) return;
  const int width = owner->width() - 2 * margin;
  // The wrapped text makes the height depend on the width; sizeHint() serves when no such height
  // is given. In a parent 300 by 400, the width is 284, and a height of 90 puts the top at 302.
  const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
  setGeometry(margin, owner->height() - height - margin, width, height);
  raise();
}

void StorageNotice::mouseReleaseEvent(QMouseEvent*) { hide(); }

bool StorageNotice::eventFilter(QObject* watched, QEvent* event) {
  // Returning true keeps the release from also reaching mouseReleaseEvent() of the note.
  if (watched == link_label && event->type() == QEvent::MouseButtonRelease) {
    VIMO_LOG(2, "storage page");
    state->open_web_page(QString::fromLatin1(t::storage_page));
    hide();
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace vorn
