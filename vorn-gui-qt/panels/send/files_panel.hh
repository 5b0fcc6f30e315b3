#pragma once
// The files and folders the send view is about to send.
#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QList>
#include <QVector>
#include <QWidget>

#include "vimo/core/printable.hh"

namespace vorn {

class CollapsingPanel;
class DropArea;
class FileItem;
class FilesSummary;
class ListWidget;
class SeparatorLine;

/// FilesPanel is the lower part of the send view: a drop area while it is
/// empty; once it holds files, a summary line (how many, their total size,
/// a toggle for the list) over a collapsible list with one row per file.
/// Each path is listed once, in the order it was added; a row's remove
/// button takes it out again.
/// What the summary line lists: "1 folder", "3 files", "2 folders and 1
/// file" (a folder is one thing to send, however much it holds).
QString listed_text(int folders, int files);

class FilesPanel : public QWidget, public vimo::Printable {
  Q_OBJECT

 public:
  static constexpr int preferred_width = 320;
  static constexpr int max_rows = 3;
  static constexpr int separator_inset = 10;

  explicit FilesPanel(QWidget* parent = nullptr);

  /// The paths, in the order they were added.
  QList<QByteArray> paths() const;
  const QVector<std::shared_ptr<FileItem>>& rows() const { return entries; }
  bool empty() const { return entries.isEmpty(); }
  /// The sum of the rows' sizes; -1 while one of them is still counted.
  std::int64_t total_size() const;
  /// Whether a row is still being checked.
  bool checking() const;

  DropArea* drop_area() const { return area; }
  FilesSummary* summary() const { return summary_line; }
  SeparatorLine* list_separator() const { return separator; }
  ListWidget* list() const { return file_list; }
  CollapsingPanel* list_box() const { return box; }

  QSize sizeHint() const override;
  void print(std::ostream& out) const override;

 Q_SIGNALS:
  void file_added();
  void file_removed();
  /// Relays of the drop widgets' signals.
  void clicked();
  void drop_done();
  /// A path was not added: its name is not UTF-8 text, which the engine
  /// needs of a chosen path.
  void refused(const QByteArray& path);
  /// The folder at `path` holds what cannot be sent (`names`, the first
  /// of `count`): its row was taken out again.
  void holds_unsendable(const QByteArray& path, const QList<QByteArray>& names, int count);
  /// No row is being checked any more.
  void checks_done();

 public Q_SLOTS:
  /// Adds the path unless it is listed already or is not UTF-8 text
  /// (`refused`).
  void add_file(const QByteArray& path);
  void add_paths(const QList<QByteArray>& paths);
  /// Takes the path out; an unknown path is only logged.
  void remove_file(const QByteArray& path);
  void update_summary();
  void clear();

 private:
  int index_of(const QByteArray& path) const;
  void row_checked(const QByteArray& path);

  DropArea* area;
  FilesSummary* summary_line;
  QVector<std::shared_ptr<FileItem>> entries;
  SeparatorLine* separator;
  ListWidget* file_list;
  CollapsingPanel* box;
};

}  // namespace vorn
