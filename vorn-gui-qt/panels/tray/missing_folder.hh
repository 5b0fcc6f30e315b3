#pragma once
// The question when a transfer is accepted while the download folder is gone.
#include <cstdint>

#include <QMessageBox>
#include <QPointer>

namespace vorn {

class State;

/// MissingFolderQuestion is the window that says the download folder is
/// missing when a transfer is accepted, and offers to make it again or to
/// choose another one (the settings' folder chooser); either way the
/// transfer is then accepted. Closing it leaves the transfer waiting, so
/// nothing is dropped. It opens with `open()` and deletes itself when it
/// closes; it belongs to its parent (the tray panel), which goes before
/// the hub.
class MissingFolderQuestion : public QMessageBox {
  Q_OBJECT

 public:
  /// Shows the question for transaction `id` over `parent`, or, when one
  /// shows already, brings it forward for this transaction. A button
  /// closes the question (it goes with its click).
  static MissingFolderQuestion* ask(QWidget* parent, State* state, std::uint32_t id);

  std::uint32_t transaction() const { return id_; }

 private:
  MissingFolderQuestion(QWidget* parent, State* state, std::uint32_t id);
  void make_again();
  void choose_other();
  /// Makes `path` the download folder and accepts, or asks again.
  static void use_folder(QWidget* parent, QPointer<State> state, std::uint32_t id,
                         const QString& path);
  static void refused(QWidget* parent, State* state, std::uint32_t id, const QString& path);

  QPointer<State> state_;
  std::uint32_t id_;
};

}  // namespace vorn
