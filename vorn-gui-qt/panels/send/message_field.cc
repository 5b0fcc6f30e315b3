/*
 * Builds a single-line message row and keeps its counter in step with the text. The constructor
 * starts the counter at the full length, and each text change then recomputes it from the whole
 * text, so there is no running count to maintain. Clearing the edit goes through the same signal.
 */
#include "vorn-gui-qt/panels/send/message_field.hh"

#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>

#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/painting/separator_line.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"

namespace vorn {

const QString MessageField::note_picture = QStringLiteral(":/send/note");

MessageField::MessageField(QWidget* parent, int max_length)
    : QWidget(parent),
      separator_(new SeparatorLine(this, 0)),
      icon_(new QLabel(this)),
      edit_(new QLineEdit(this)),
      max_length_(max_length),
      counter_(new QLabel(QString::number(max_length), this)) {
  setContentsMargins(0, 0, 0, 0);
  // As wide as the view that holds it (its box centres narrower rows).
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QPixmap note(note_picture);
  icon_->setPixmap(note);
  edit_->setMaxLength(max_characters);
  styles::input_text.apply(static_cast<QWidget*>(edit_));
  edit_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  edit_->setFrame(false);
  edit_->setPlaceholderText(panel_texts::text(panel_texts::note_placeholder));
  edit_->setObjectName(QStringLiteral("message"));
  edit_->setAccessibleName(panel_texts::text(panel_texts::note_placeholder));
  // The edit's height follows the picture in logical pixels: 40 device pixels at ratio 2 give 20.
  edit_->setFixedHeight(note.isNull() ? 0 : note.height() / qMax(1, int(note.devicePixelRatio())));
  styles::input_note.apply(counter_);
  // textChanged, unlike textEdited, also fires for changes made by code, which is how clear()
  // restores the counter.
  connect(edit_, &QLineEdit::textChanged, this, &MessageField::update_counter);

  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(separator_);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->setContentsMargins(left_margin, vertical_margin, right_margin, vertical_margin);
  row->addWidget(icon_, 0);
  row->addSpacing(icon_gap);
  // The only stretch in the row, so the edit takes the width left over.
  row->addWidget(edit_, 1);
  row->addSpacing(counter_gap);
  row->addWidget(counter_, 0, Qt::AlignHCenter);
  column->addLayout(row);
  adjustSize();
}

void MessageField::update_counter(const QString& typed) {
  // With a length of 100 and 30 typed, 70 is shown; size() counts UTF-16 units, so an emoji can
  // take two.
  counter_->setText(QString::number(max_length_ - typed.size()));
}

void MessageField::clear() { edit_->clear(); }

}  // namespace vorn
