#include "vorn-gui-qt/toolkit/windows/message_popup.hh"

#include <algorithm>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/text/wrapped_text.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"
#include "vorn-gui-qt/toolkit/widgets/wrapping_label.hh"

namespace vorn {

const QString MessagePopup::logo_path = QStringLiteral(":/notification/logo");
const QString MessagePopup::close_picture = QStringLiteral(":/notification/quit");

MessagePopup::MessagePopup(const QString& title, const QString& text, int timeout_ms,
                           const QPixmap& given, QWidget* parent)
    : Popup(timeout_ms, parent),
      title_label(
          title.isEmpty()
              ? nullptr
              : new QLabel(plain_text::composed(title, plain_text::max_shown_length), this)),
      // A word too long for a line (a path, an address) breaks inside.
      text_label(new WrappingLabel(plain_text::composed(text, max_text_length), this)),
      close_icon(new IconButton(close_picture, this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(margin, margin, margin, margin);
  row->setSpacing(spacing);
  QPixmap shown = given;
  if (shown.isNull()) {
    shown = QPixmap(logo_path);
    if (!shown.isNull()) {
      shown = shown.scaled(logo_side, logo_side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
  }
  picture()->setPixmap(shown);
  row->addWidget(picture(), 0, Qt::AlignLeft | Qt::AlignTop);
  row->addSpacing(picture_to_text);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(column_spacing);
  if (title_label != nullptr) {
    plain_text::make_plain(title_label);
    styles::panel_title.apply(title_label);
    column->addWidget(title_label);
  }
  plain_text::make_plain(text_label);
  text_label->setWordWrap(true);
  styles::panel_text.apply(text_label);
  column->addWidget(text_label);
  text_label->adjustSize();
  column->addStretch();
  row->addLayout(column, 1);
  connect(close_icon, &QPushButton::clicked, this, &QWidget::close);
  row->addWidget(close_icon, 0, Qt::AlignRight | Qt::AlignTop);
  // The popup's width is fixed: the text's column is known now, and its
  // last line gets no word alone.
  row->activate();
  keep_last_words_together(text_label, text_label->width());
  // As tall as the wrapped text at this width (or the picture), not as the
  // label's guess at a narrower one.
  row->invalidate();
  row->activate();
  const int fitted =
      row->hasHeightForWidth() ? row->totalHeightForWidth(width()) : row->totalSizeHint().height();
  setFixedHeight(std::max(fitted, row->totalMinimumSize().height()));
}

}  // namespace vorn
