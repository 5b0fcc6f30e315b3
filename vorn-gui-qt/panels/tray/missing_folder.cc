/*
 * Asks what to do when a transfer is accepted without a download folder, and accepts the transfer
 * once there is one. ask() shows or reuses the question; its two buttons lead to make_again(),
 * which creates the folder, or to choose_other(), whose file dialog ends in use_folder(). Both
 * ways end in accept_transaction() on success and in refused() on failure, which calls ask() again
 * with the reason added.
 */
#include "vorn-gui-qt/panels/tray/missing_folder.hh"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/settings/texts.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"

VIMO_LOG_COMPONENT("vorn.missing_folder");

namespace vorn {

namespace t = panel_texts;

MissingFolderQuestion* MissingFolderQuestion::ask(QWidget* parent, State* state, std::uint32_t id) {
  MissingFolderQuestion* shown = nullptr;
  // A question that closed goes at its next turn of the loop: not reused.
  for (auto* question :
       parent->findChildren<MissingFolderQuestion*>(QString(), Qt::FindDirectChildrenOnly))
    if (question->isVisible()) shown = question;
  if (shown == nullptr) {
    shown = new MissingFolderQuestion(parent, state, id);
    shown->open();
  } else {
    // The open question turns to the newer transaction: shown for 7 and then asked for 9, its
    // buttons act on 9, and 7 goes on waiting.
    shown->id_ = id;
  }
  shown->raise();
  shown->activateWindow();
  return shown;
}

MissingFolderQuestion::MissingFolderQuestion(QWidget* parent, State* state, std::uint32_t id)
    : QMessageBox(parent), state_(state), id_(id) {
  setAttribute(Qt::WA_DeleteOnClose);
  setIcon(QMessageBox::Warning);
  setWindowTitle(t::text(t::missing_folder_title));
  // A folder name may hold characters such as < or &; as plain text they are not read as markup.
  setTextFormat(Qt::PlainText);
  setText(
      t::text(t::missing_folder_text).arg(plain_text::inline_text(state->download_directory())));
  QPushButton* make = addButton(t::text(t::missing_folder_make), QMessageBox::AcceptRole);
  QPushButton* choose = addButton(t::text(t::missing_folder_choose), QMessageBox::ActionRole);
  addButton(QMessageBox::Cancel);
  setDefaultButton(make);
  connect(make, &QPushButton::clicked, this, &MissingFolderQuestion::make_again);
  connect(choose, &QPushButton::clicked, this, &MissingFolderQuestion::choose_other);
}

void MissingFolderQuestion::make_again() {
  if (!state_) return;
  const QString path = state_->download_directory();
  VIMO_LOG(2, "making the download folder %s again", QFile::encodeName(path).toStdString());
  // mkpath also makes missing parents, and succeeds when the folder is already back.
  if (!QDir().mkpath(path)) {
    refused(parentWidget(), state_, id_, path);
    return;
  }
  state_->accept_transaction(id_);
}

void MissingFolderQuestion::choose_other() {
  if (!state_) return;
  // The settings' chooser, opened beside the missing folder; it belongs to
  // the panel, as the question did, which goes with this click.
  QWidget* parent = parentWidget();
  // absolutePath() gives the folder above: for /data/in the dialog opens at /data, which can still
  // exist when /data/in does not.
  auto* chooser = new QFileDialog(parent, tr(settings_texts::directory_dialog_title),
                                  QFileInfo(state_->download_directory()).absolutePath());
  chooser->setAttribute(Qt::WA_DeleteOnClose);
  chooser->setFileMode(QFileDialog::Directory);
  chooser->setOption(QFileDialog::ShowDirsOnly);
  // The question is deleted while the dialog is open, so the lambda copies its state and id
  // instead of using this. With parent as the context, the connection ends with the panel.
  // Cancelling emits no fileSelected, and the transfer keeps waiting.
  connect(chooser, &QFileDialog::fileSelected, parent,
          [parent, state = state_, id = id_](const QString& path) {
            use_folder(parent, state, id, path);
          });
  chooser->open();
}

void MissingFolderQuestion::use_folder(QWidget* parent, QPointer<State> state, std::uint32_t id,
                                       const QString& path) {
  // The hub may have gone while the dialog was open; the QPointer is null then.
  if (!state || path.isEmpty()) return;
  if (!state->set_download_directory(path)) {
    refused(parent, state, id, path);
    return;
  }
  state->accept_transaction(id);
}

void MissingFolderQuestion::refused(QWidget* parent, State* state, std::uint32_t id,
                                    const QString& path) {
  VIMO_WARNING("no download folder at %s", QFile::encodeName(path).toStdString());
  // Asked again, with the reason: the transfer still waits.
  ask(parent, state, id)
      ->setInformativeText(t::text(t::missing_folder_refused).arg(plain_text::inline_text(path)));
}

}  // namespace vorn
