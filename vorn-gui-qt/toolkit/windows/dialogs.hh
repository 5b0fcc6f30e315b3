#pragma once
// Dialogs that never run an event loop of their own.
//
// A dialog opened with exec() keeps its caller's stack frame waiting while
// the event loop runs on; whatever ends in that time (the session, the
// window that asked) is gone when exec() returns. These dialogs open with
// open(): they are children of the widget that asks, go with it, delete
// themselves when they close, and hand their answer to a callback that
// runs only while that widget lives.
#include <functional>

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace vorn {

/// What a file dialog asks for.
struct FileQuestion {
  QString caption;
  /// The folder it opens in.
  QString folder;
  QFileDialog::FileMode mode = QFileDialog::ExistingFile;
  /// A name filter such as "Pictures (*.png *.jpg)"; empty: every file.
  QString filter;
};

/// Opens a window-modal file dialog owned by `owner`; `chosen` runs with the
/// chosen paths when the person accepts (never when the dialog is
/// rejected or goes with its owner). Returns the dialog, already shown.
QFileDialog* open_file_dialog(QWidget* owner, const FileQuestion& question,
                              std::function<void(const QStringList&)> chosen);

/// Opens a window-modal one-line input dialog owned by `owner`; `entered`
/// runs with the text when the person confirms.
QInputDialog* open_text_dialog(QWidget* owner, const QString& title, const QString& label,
                               const QString& preset, std::function<void(const QString&)> entered);

/// Opens a window-modal message box owned by `owner` (null: an
/// application-modal box of its own); `answered` runs with the button the
/// person pressed (QMessageBox::StandardButton), or NoButton when the box
/// was closed otherwise.
QMessageBox* open_message_box(QWidget* owner, QMessageBox::Icon icon, const QString& title,
                              const QString& text, QMessageBox::StandardButtons buttons,
                              std::function<void(int)> answered = {});

}  // namespace vorn
