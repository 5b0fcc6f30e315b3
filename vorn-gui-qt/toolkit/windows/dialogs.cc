#include "vorn-gui-qt/toolkit/windows/dialogs.hh"

#include <utility>

#include <QAbstractButton>
#include <QWidget>

#include "vorn-gui-qt/toolkit/meta/meta_object.hh"

namespace vorn {

namespace {

// The dialog shows now and goes when it closes; it is its owner's child,
// so it also goes (answering nothing) when the owner does.
template <class Dialog>
Dialog* opened(Dialog* dialog) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (dialog->parentWidget() != nullptr) {
    dialog->open();  // window-modal
  } else {
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
  }
  return dialog;
}

}  // namespace

QFileDialog* open_file_dialog(QWidget* owner, const FileQuestion& question,
                              std::function<void(const QStringList&)> chosen) {
  auto* dialog = new QFileDialog(owner, question.caption, question.folder, question.filter);
  dialog->setFileMode(question.mode);
  if (question.mode == QFileDialog::Directory) dialog->setOption(QFileDialog::ShowDirsOnly);
  // The answer is taken once the dialog has accepted it; its own receivers
  // go with the dialog, so none runs after the owner.
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, chosen = std::move(chosen)] {
    const QStringList paths = dialog->selectedFiles();
    if (chosen && !paths.isEmpty()) guarded("open_file_dialog", [&] { chosen(paths); });
  });
  return opened(dialog);
}

QInputDialog* open_text_dialog(QWidget* owner, const QString& title, const QString& label,
                               const QString& preset, std::function<void(const QString&)> entered) {
  auto* dialog = new QInputDialog(owner);
  dialog->setWindowTitle(title);
  dialog->setLabelText(label);
  dialog->setInputMode(QInputDialog::TextInput);
  dialog->setTextValue(preset);
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, entered = std::move(entered)] {
    const QString text = dialog->textValue();
    if (entered) guarded("open_text_dialog", [&] { entered(text); });
  });
  return opened(dialog);
}

QMessageBox* open_message_box(QWidget* owner, QMessageBox::Icon icon, const QString& title,
                              const QString& text, QMessageBox::StandardButtons buttons,
                              std::function<void(int)> answered) {
  auto* box = new QMessageBox(icon, title, text, buttons, owner);
  // Text from outside shows as it is, never as markup.
  box->setTextFormat(Qt::PlainText);
  QObject::connect(box, &QDialog::finished, box, [box, answered = std::move(answered)] {
    QAbstractButton* pressed = box->clickedButton();
    const int button = pressed != nullptr ? static_cast<int>(box->standardButton(pressed))
                                          : static_cast<int>(QMessageBox::NoButton);
    if (answered) guarded("open_message_box", [&] { answered(button); });
  });
  return opened(box);
}

}  // namespace vorn
