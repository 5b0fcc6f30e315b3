// The status dialog: its two looks, its keys, the close question and the
// progress of any size.
#include "vorn-gui-qt/app/update/status_dialog.hh"

#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace {

using vorn::StatusDialog;

// Answers the question box that is up with `button`; counts how many came.
// The question never runs a loop of its own: it is there when the key that
// asked returns.
struct Answerer {
  // Counts only boxes that were found visible, so a question that never came leaves the number
  // short and the caller's check fails.
  int asked = 0;
  void answer(StatusDialog& dialog, QMessageBox::StandardButton button) {
    auto* box = dialog.findChild<QMessageBox*>();
    if (box == nullptr || !box->isVisible()) return;
    ++asked;
    box->button(button)->click();
    // No event loop runs here, so deferred deletions are delivered by hand. A box waiting for one
    // would otherwise stay a child of the dialog and be found again by the next search.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

TEST(StatusDialogTest, AFreshDialogIsBusyAndHasNoButton) {
  StatusDialog dialog(nullptr);
  EXPECT_EQ(nullptr, dialog.parent());
  // isHidden is used because isVisible is false for every child while the dialog itself is not
  // shown, whichever look it has.
  EXPECT_FALSE(dialog.busy_label()->isHidden());
  EXPECT_FALSE(dialog.progress_bar()->isHidden());
  EXPECT_TRUE(dialog.first_button()->isHidden());
  EXPECT_TRUE(dialog.second_button()->isHidden());
  EXPECT_FALSE(dialog.isVisible()) << "its owner shows it";
  // Its busy animation runs only while it shows.
  QMovie* movie = dialog.busy_label()->movie();
  ASSERT_NE(nullptr, movie);
  EXPECT_EQ(QMovie::NotRunning, movie->state());
  // A movie that was never started has no picture until a frame is loaded, so the dialog must have
  // loaded the first one itself.
  EXPECT_FALSE(movie->currentPixmap().isNull()) << "its first frame stands";
  dialog.show();
  EXPECT_EQ(QMovie::Running, movie->state());
  dialog.hide();
  EXPECT_EQ(QMovie::NotRunning, movie->state());
}

TEST(StatusDialogTest, WithOneButtonReturnClicksItAndEscapeAsksBeforeClosing) {
  StatusDialog dialog(nullptr);
  int confirmed = 0;
  QObject::connect(&dialog, &StatusDialog::close_confirmed, [&] { ++confirmed; });
  // The argument chooses the look: true gives one button, false gives two.
  dialog.show_finished(true);
  EXPECT_TRUE(dialog.busy_label()->isHidden());
  EXPECT_TRUE(dialog.progress_bar()->isHidden());
  EXPECT_FALSE(dialog.first_button()->isHidden());
  EXPECT_TRUE(dialog.second_button()->isHidden());

  dialog.show();
  // QDialog by default lets the keypad Enter press the default button just like Return, so the
  // dialog has to hold this key back itself.
  QTest::keyClick(&dialog, Qt::Key_Enter);
  EXPECT_TRUE(dialog.isVisible()) << "the keypad Enter does nothing";
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_FALSE(dialog.isVisible()) << "Return clicked OK";

  Answerer answerer;
  // Return closed the dialog, so it is shown again for the Escape part.
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  QTest::keyClick(&dialog, Qt::Key_Escape);
  // The second Escape came while the question was up and must not have stacked another box.
  EXPECT_EQ(1, dialog.findChildren<QMessageBox*>().size()) << "one question at a time";
  answerer.answer(dialog, QMessageBox::Cancel);
  EXPECT_EQ(1, answerer.asked);
  EXPECT_TRUE(dialog.isVisible()) << "Cancel keeps it open";
  EXPECT_EQ(0, confirmed);
  QTest::keyClick(&dialog, Qt::Key_Escape);
  answerer.answer(dialog, QMessageBox::Ok);
  // The total over both rounds: one question cancelled and one accepted. Only the accepted one
  // closes the dialog and emits close_confirmed.
  EXPECT_EQ(2, answerer.asked);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(1, confirmed);
}

TEST(StatusDialogTest, AQuestionOpenWhenItsDialogIsDismissedOrDeletedGoesUnanswered) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "dismissed");
    // Held by pointer so that one of the two rounds can delete it while its question is still
    // open.
    auto dialog = std::make_unique<StatusDialog>(nullptr);
    int confirmed = 0;
    QObject::connect(dialog.get(), &StatusDialog::close_confirmed, [&] { ++confirmed; });
    dialog->show_finished(true);
    dialog->show();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    // A QPointer turns null when its object is destroyed, so it can still be examined after the
    // dialog and its child box are gone.
    QPointer<QMessageBox> question = dialog->findChild<QMessageBox*>();
    ASSERT_FALSE(question.isNull());
    if (deleted)
      dialog.reset();
    else
      dialog->dismiss();
    // Deletes a box that was only scheduled for deletion. With the dialog deleted, its child is
    // already gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(question.isNull());
    EXPECT_EQ(0, confirmed);
  }
}

TEST(StatusDialogTest, WithTwoButtonsEscapeIsTheSecondWithoutAQuestion) {
  StatusDialog dialog(nullptr);
  int confirmed = 0;
  QObject::connect(&dialog, &StatusDialog::close_confirmed, [&] { ++confirmed; });
  dialog.show_finished(false);
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  // With two buttons Escape confirms at once, where the one-button look puts up a box first.
  EXPECT_EQ(nullptr, dialog.findChild<QMessageBox*>());
  EXPECT_EQ(1, confirmed);
  EXPECT_FALSE(dialog.isVisible());
}

TEST(StatusDialogTest, ProgressOfAnySizeShowsInThousandths) {
  StatusDialog dialog(nullptr);
  // Widened before the shift. 3 GiB is 3221225472, more than the int that a QProgressBar holds,
  // hence the fixed scale.
  const qint64 gib = qint64(1) << 30;
  // Half a GiB of 5 GiB is a tenth and gives 100. More done than the total, 9 of 7, is held at
  // 1000. A total of zero or less gives the range 0 to 0, which Qt draws as a busy bar.
  const struct {
    qint64 done;
    qint64 total;
    int minimum;
    int maximum;
    int value;
  } rows[] = {
      {3 * gib, 4 * gib, 0, StatusDialog::progress_scale, 750},
      {gib / 2, 5 * gib, 0, StatusDialog::progress_scale, 100},
      {7, 7, 0, StatusDialog::progress_scale, 1000},
      {9, 7, 0, StatusDialog::progress_scale, 1000},
      {0, 0, 0, 0, 0},
      {5, -1, 0, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.done);
    // This look hides the bar, so every row also shows that set_progress brings it back.
    dialog.show_finished(true);
    dialog.set_progress(row.done, row.total);
    EXPECT_FALSE(dialog.progress_bar()->isHidden());
    EXPECT_EQ(row.minimum, dialog.progress_bar()->minimum());
    EXPECT_EQ(row.maximum, dialog.progress_bar()->maximum());
    // A range of 0 to 0 has no position to compare.
    if (row.maximum > 0) {
      EXPECT_EQ(row.value, dialog.progress_bar()->value());
    }
  }
}

TEST(StatusDialogTest, ErrorsAreRedAndDetailsShowFormatted) {
  StatusDialog dialog(nullptr);
  dialog.show_error(QStringLiteral("refused"));
  EXPECT_EQ(QStringLiteral("refused"), dialog.message_label()->text());
  // WindowText is the palette role a label draws its text with.
  EXPECT_EQ(QColor(Qt::red), dialog.message_label()->palette().color(QPalette::WindowText));
  dialog.set_value(QStringLiteral("<b>new</b> things"));
  // The tags are gone from the plain text, so the value was read as rich text and not shown
  // literally.
  EXPECT_EQ(QStringLiteral("new things"), dialog.details()->toPlainText());
  // Neither an error nor new details bring the dialog up by themselves.
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
