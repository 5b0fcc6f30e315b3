/*
 * Shows the course of a long operation in a small window and holds back a close request until the
 * person has answered. The window is built in its busy state; its owner then switches it between
 * busy and finished and feeds it texts and counts through the slots. The layout pins the window to
 * its size hint, so a new text sets new widget heights and the window follows. The second button
 * emits close_confirmed and ends the dialog directly, while a close request passes through
 * closeEvent and its question first.
 */
#include "vorn-gui-qt/app/update/status_dialog.hh"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextEdit>
#include <QVBoxLayout>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/app/texts.hh"
#include "vorn-gui-qt/resources/pictures.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/windows/dialogs.hh"

VIMO_LOG_COMPONENT("vorn.StatusDialog");

namespace vorn {

namespace {

// The message and the details share this width. fit_message computes the message's height for it,
// so a label of another width would get a height that does not match its line breaks.
constexpr int details_width = 320;

}  // namespace

StatusDialog::StatusDialog(QObject*)
    : QDialog(nullptr, Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      message_(new QLabel(tr(texts::status_initial), this)),
      details_(new QTextEdit(this)),
      busy_(new QLabel(this)),
      first_(new QPushButton(tr(texts::status_first_button), this)),
      second_(new QPushButton(tr(texts::status_second_button), this)),
      progress_(new QProgressBar(this)),
      movie_(resources::movie(QStringLiteral(":/loading"), this)) {
  VIMO_LOG(2, "%s: made", this);
  setWindowTitle(tr(texts::status_title));
  // Messages appear literally, markup included, whereas setText on the details detects rich text.
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  message_->setFixedWidth(details_width);
  fit_message();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  QPalette colors = palette();
  colors.setBrush(QPalette::All, QPalette::Window, QBrush(styles::background, Qt::SolidPattern));
  colors.setBrush(QPalette::All, QPalette::Base, QBrush(styles::background, Qt::SolidPattern));
  setPalette(colors);
  layout->addWidget(message_, 0, Qt::AlignCenter);
  QPalette message_colors = message_->palette();
  message_colors.setBrush(QPalette::All, QPalette::Window,
                          QBrush(styles::background, Qt::SolidPattern));
  message_->setPalette(message_colors);
  layout->addSpacing(8);
  busy_->setMovie(movie_);
  // The animation runs only while the dialog shows: made at every start and
  // hidden most of the run, it would decode its frames all along.
  movie_->jumpToFrame(0);
  layout->addWidget(busy_, 0, Qt::AlignCenter);
  details_->setReadOnly(true);
  details_->setFrameShape(QFrame::NoFrame);
  details_->setFixedWidth(details_width);
  layout->addWidget(details_, 0, Qt::AlignCenter);
  details_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(first_, 0, Qt::AlignCenter);
  buttons->addWidget(second_, 0, Qt::AlignCenter);
  buttons->addStretch();
  layout->addLayout(buttons);
  layout->addStretch();
  // With its width hint ignored, the bar takes the width the texts give the window instead of
  // widening it.
  progress_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::MinimumExpanding);
  layout->addWidget(progress_);
  progress_->hide();
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(first_, &QPushButton::clicked, this, &QDialog::hide);
  // A click on Cancel needs no question: it is the answer.
  connect(second_, &QPushButton::clicked, this, [this] {
    VIMO_LOG(2, "%s: canceled", this);
    Q_EMIT close_confirmed();
    dismiss();
  });
  show_busy();
}

void StatusDialog::show_busy() {
  VIMO_LOG(2, "%s: busy", this);
  busy_->show();
  first_->hide();
  second_->hide();
  details_->show();
  progress_->show();
  adjustSize();
}

// Only visibility changes here: the message, its colour and the details stay, so show_error may
// come before or after this call.
void StatusDialog::show_finished(bool only_first) {
  VIMO_LOG(2, "%s: finished (one button: %s)", this, only_first);
  busy_->hide();
  details_->show();
  first_->show();
  second_->setVisible(!only_first);
  progress_->hide();
  adjustSize();
}

void StatusDialog::set_value(const QString& text) {
  VIMO_LOG(2, "%s: details", this);
  details_->setText(text);
  details_->document()->adjustSize();
  // The document's height is cut to whole pixels before the frame and 4 spare pixels are added.
  // With the frame off, a height of 57.6 gives 57 + 0 + 4 = 61.
  details_->setFixedHeight(static_cast<int>(details_->document()->size().height()) +
                           2 * details_->frameWidth() + 4);
  updateGeometry();
}

void StatusDialog::show_error(const QString& text) {
  VIMO_LOG(2, "%s: error \"%s\"", this, text.toStdString());
  message_->setText(text);
  QPalette colors = message_->palette();
  colors.setBrush(QPalette::All, QPalette::WindowText, QBrush(Qt::red, Qt::SolidPattern));
  message_->setPalette(colors);
  fit_message();
}

void StatusDialog::show_message(const QString& text) {
  VIMO_LOG(2, "%s: message \"%s\"", this, text.toStdString());
  message_->setText(text);
  // Taking the dialog's own palette undoes the red left by show_error and keeps the same
  // background.
  message_->setPalette(palette());
  fit_message();
}

void StatusDialog::fit_message() {
  // The layout asks for size hints, not heights for a width: the wrapped
  // lines get their room here.
  message_->setFixedHeight(message_->heightForWidth(details_width));
  updateGeometry();
  adjustSize();
}

void StatusDialog::set_progress(qint64 done, qint64 total) {
  VIMO_LOG(3, "%s: %s of %s", this, done, total);
  if (total <= 0) {
    // Qt draws a range of 0 to 0 as a busy bar without a value. The other branch sets the range on
    // each call and so leaves this state again.
    progress_->setRange(0, 0);
  } else {
    // A count below 0 becomes 0 and one above the total becomes the total. The cast below cuts
    // fractions: 1999 of 2000 gives 999, not 1000.
    const qint64 clamped = std::min(std::max<qint64>(done, 0), total);
    // Thousandths: exact for any count, where an int would wrap past 2 GiB.
    const long double share = static_cast<long double>(clamped) / static_cast<long double>(total);
    progress_->setRange(0, progress_scale);
    progress_->setValue(static_cast<int>(share * progress_scale));
  }
  progress_->show();
}

void StatusDialog::dismiss() {
  VIMO_LOG(2, "%s: dismissed", this);
  // done() hides the dialog without a close event, so closeEvent does not ask, and its finished
  // signal rejects a question still open.
  done(0);
}

// QDialog's own handler is not called, so its default reject on Escape cannot bypass the question.
// Escape presses the second button if there is one; in the busy state it calls close() and ends up
// in closeEvent.
void StatusDialog::keyPressEvent(QKeyEvent* event) {
  VIMO_LOG(2, "%s: key %s", this, event->key());
  switch (event->key()) {
    case Qt::Key_Escape:
      if (!second_->isHidden())
        second_->click();
      else if (windowFlags().testFlag(Qt::WindowCloseButtonHint))
        close();
      break;
    case Qt::Key_Return:
      if (!first_->isHidden()) first_->click();
      break;
    default:
      break;
  }
}

void StatusDialog::closeEvent(QCloseEvent* event) {
  VIMO_LOG(2, "%s: close asked for", this);
  // This is the second pass, made by the close() call in the answer handler below; asking again
  // here would keep the window from ever closing.
  if (closing_) {
    event->accept();
    return;
  }
  // The dialog stays until the person answers; the question is the
  // dialog's own and goes with it, answering nothing.
  event->ignore();
  // A further close request brings the open question forward instead of stacking another one.
  if (question_) {
    question_->raise();
    question_->activateWindow();
    return;
  }
  question_ = open_message_box(this, QMessageBox::Question, tr(texts::status_close_title),
                               tr(texts::status_close_question),
                               QMessageBox::Ok | QMessageBox::Cancel, [this](int button) {
                                 // The dialog may have been hidden while the question was open; a
                                 // late OK then has no effect.
                                 if (button != QMessageBox::Ok || !isVisible()) return;
                                 VIMO_LOG(2, "%s: closing", this);
                                 // A slot connected to close_confirmed may delete the dialog. The
                                 // guarded pointer is then null, and no member may be touched
                                 // after the signal.
                                 const QPointer<StatusDialog> alive(this);
                                 Q_EMIT close_confirmed();
                                 if (!alive) return;
                                 // The flag is set just around close(), which runs closeEvent
                                 // before it returns. Cleared afterwards, it lets a dialog shown
                                 // again ask again.
                                 closing_ = true;
                                 close();
                                 closing_ = false;
                               });
  // A dialog dismissed meanwhile takes its question along.
  connect(this, &QDialog::finished, question_.data(), &QMessageBox::reject);
}

void StatusDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  movie_->start();
}

void StatusDialog::hideEvent(QHideEvent* event) {
  movie_->stop();
  QDialog::hideEvent(event);
}

void StatusDialog::resizeEvent(QResizeEvent* event) {
  // A spontaneous event comes from the window system. Only that kind reaches QDialog, while
  // resized() is emitted for both kinds.
  if (event->spontaneous()) QDialog::resizeEvent(event);
  Q_EMIT resized();
}

}  // namespace vorn
