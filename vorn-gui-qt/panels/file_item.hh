#pragma once
// One file or folder of the send view's list of files to send.
#include <atomic>
#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QFutureWatcher>
#include <QLabel>
#include <QString>

#include "vorn-gui-qt/toolkit/painting/colored_widget.hh"

namespace vorn {

class IconProvider;
class IconButton;

/// FileItem is the row of one file or folder about to be sent: its
/// picture, its name, its total size and a button that asks to take it
/// out of the list. The size of a folder is counted on Qt's global thread
/// pool, so a large folder does not hold up the interface; the row shows
/// it once it is known (`size_known`).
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

  /// The row of the local path `path` (bytes, as the file system names it).
  explicit FileItem(const QByteArray& path, QWidget* parent = nullptr);
  ~FileItem() override;

  const QByteArray& path() const { return path_; }
  /// The name shown: the path's last part.
  const QString& name() const { return name_; }
  /// The total size in bytes; -1 until it is known.
  std::int64_t size() const { return size_; }
  bool size_known() const { return size_ >= 0; }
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

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void take_size(std::int64_t size);
  void elide_name();

  QByteArray path_;
  QString name_;
  std::int64_t size_ = -1;
  QLabel* icon_label_;
  QLabel* name_label_;
  QLabel* size_label_;
  IconButton* remove_button_;
  // Set when the row goes: the count still running stops early.
  std::shared_ptr<std::atomic<bool>> cancel_;
  QFutureWatcher<std::int64_t> counting_;
};

}  // namespace vorn
