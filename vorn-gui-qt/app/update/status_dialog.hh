#pragma once
// app/update/: the update checker: manifest, sealed package, start, status dialog.
//
// The small dialog that shows the course of a long background operation.
#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QMessageBox;
class QMovie;
class QProgressBar;
class QPushButton;
class QTextEdit;

namespace vorn {

/// StatusDialog shows one long operation (the self-update): a message, a
/// busy animation, a details text, a progress bar and up to two buttons.
/// Its owner drives it through the slots and learns from
/// `close_confirmed` that the person wants to stop. The first button (OK)
/// hides the dialog; the second (Cancel) emits `close_confirmed` and ends
/// it; the title bar's close button (and Escape without a second button)
/// asks first.
///
///     auto* dialog = new StatusDialog(this);
///     dialog->set_progress(done, total);   // busy, with progress
///     dialog->show_error(tr("The update was refused: ..."));
///     dialog->show_finished(true);         // only OK
///
/// The dialog has no parent: its owner deletes it. Interface thread only.
class StatusDialog : public QDialog {
  Q_OBJECT

 public:
  /// The progress bar's scale: counts of any size are shown in thousandths.
  static constexpr int progress_scale = 1000;

  /// `owner` is not the parent: the dialog is a window of its own.
  explicit StatusDialog(QObject* owner);

  QLabel* message_label() const { return message_; }
  QTextEdit* details() const { return details_; }
  QLabel* busy_label() const { return busy_; }
  QPushButton* first_button() const { return first_; }
  QPushButton* second_button() const { return second_; }
  QProgressBar* progress_bar() const { return progress_; }

 Q_SIGNALS:
  /// The person asked to close the dialog and said yes to the question.
  void close_confirmed();
  void resized();

 public Q_SLOTS:
  /// Animation and progress bar, no buttons.
  void show_busy();
  /// Buttons, no animation or progress bar; `only_first` hides the second.
  void show_finished(bool only_first);
  /// The details text (formatted when it is rich text).
  void set_value(const QString& text);
  /// The message, in red.
  void show_error(const QString& text);
  /// The message, in the normal colour.
  void show_message(const QString& text);
  /// Shows the progress bar at `done` of `total` (busy for a total of 0 or
  /// less); any 64-bit counts show right.
  void set_progress(qint64 done, qint64 total);
  /// Ends the dialog (rejected), which hides it.
  void dismiss();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void fit_message();

  /// The close question while it is open.
  QPointer<QMessageBox> question_;
  /// A confirmed close is under way.
  bool closing_ = false;

  QLabel* message_;
  QTextEdit* details_;
  QLabel* busy_;
  QPushButton* first_;
  QPushButton* second_;
  QProgressBar* progress_;
  QMovie* movie_;
};

}  // namespace vorn
