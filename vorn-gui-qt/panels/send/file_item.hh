#pragma once
// One file or folder of the send view's list of files to send.
#include <atomic>
#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QFutureWatcher>
#include <QLabel>
#include <QString>
#include <QTimer>

#include "vorn-gui-qt/panels/send/file_size.hh"
#include "vorn-gui-qt/toolkit/painting/colored_widget.hh"

namespace vorn {

class IconProvider;
class IconButton;

/// FileItem is the row of one file or folder about to be sent: its
/// picture, its name, its total size and a button that asks to take it
/// out of the list. What a folder holds is checked and counted on Qt's
/// global thread pool, so a large folder does not hold up the interface:
/// the row says it is checking until the walk ends (`checked`), or until
/// the check's deadline, after which it shows what was counted so far.
///
///     auto row = make_shared_widget<FileItem>(path);
///     connect(row.get(), &FileItem::remove_requested, panel, &FilesPanel::remove_file);
class FileItem : public ColoredWidget {
  Q_OBJECT

 public:
  static constexpr int row_height = 42;
  static constexpr int side_margin = 14;
  static constexpr int icon_side = 18;
  static constexpr int icon_gap = 10;
  static constexpr int button_gap = 4;
  static const QString remove_picture;
  /// How long a folder's check may take before the row stops waiting.
  static constexpr int check_deadline_ms = 30000;

  /// The row of the local path `path` (bytes, as the file system names it).
  explicit FileItem(const QByteArray& path, QWidget* parent = nullptr,
                    int deadline_ms = check_deadline_ms);
  ~FileItem() override;

  const QByteArray& path() const { return path_; }
  /// The name shown: the path's last part.
  const QString& name() const { return name_; }
  /// The total size in bytes; -1 until it is known.
  std::int64_t size() const { return size_; }
  bool size_known() const { return size_ >= 0; }
  /// Whether what the row holds is still being checked.
  bool checking() const { return checking_; }
  /// What the walk found (meaningful once it is no longer `checking`):
  /// what cannot be sent, and whether the walk went to its end.
  const FolderWalk& walk() const { return walk_; }
  QLabel* name_label() const { return name_label_; }
  QLabel* size_label() const { return size_label_; }
  QLabel* icon_label() const { return icon_label_; }
  IconButton* remove_button() const { return remove_button_; }
  /// Blocks until the size is known (for tests and callers that must
  /// have it now).
  void wait_for_size();

  QSize sizeHint() const override;
  void print(std::ostream& out) const override;

 Q_SIGNALS:
  /// The remove button was clicked; the row stays until its list lets go.
  void remove_requested(const QByteArray& path);
  /// The size was counted.
  void size_counted(std::int64_t size);
  /// The check is over: the walk ended, or its deadline passed.
  void checked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void take_walk(const FolderWalk& walk);
  void give_up();
  void elide_name();

  QByteArray path_;
  QString name_;
  std::int64_t size_ = -1;
  bool checking_ = true;
  FolderWalk walk_;
  QLabel* icon_label_;
  QLabel* name_label_;
  QLabel* size_label_;
  IconButton* remove_button_;
  // Set when the row goes: the count still running stops early.
  std::shared_ptr<std::atomic<bool>> cancel_;
  QFutureWatcher<FolderWalk> counting_;
  QTimer deadline_;
};

}  // namespace vorn
