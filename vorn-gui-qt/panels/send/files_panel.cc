#include "vorn-gui-qt/panels/send/files_panel.hh"

#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/panels/send/drop_widgets.hh"
#include "vorn-gui-qt/panels/send/file_item.hh"
#include "vorn-gui-qt/panels/send/local_paths.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/animation/collapsing_panel.hh"
#include "vorn-gui-qt/toolkit/animation/list_widget.hh"
#include "vorn-gui-qt/toolkit/meta/shared_widget.hh"
#include "vorn-gui-qt/toolkit/painting/separator_line.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"
#include "vorn-gui-qt/toolkit/widgets/toggle_button.hh"

VIMO_LOG_COMPONENT("vorn.FilesPanel");

namespace vorn {

using panel_texts::text;

FilesPanel::FilesPanel(QWidget* parent)
    : QWidget(parent),
      area(new DropArea(this)),
      summary_line(new FilesSummary(this)),
      separator(new SeparatorLine(this, 0)),
      file_list(new ListWidget(
          this, ListWidget::Separator{{styles::row_background}, separator_inset, separator_inset},
          styles::row_background)),
      box(new CollapsingPanel(file_list, this)) {
  setObjectName(QStringLiteral("files-panel"));
  area->setObjectName(QStringLiteral("drop-area"));
  area->setAccessibleName(panel_texts::text(panel_texts::drop_title));
  summary_line->setObjectName(QStringLiteral("files-summary"));
  file_list->setObjectName(QStringLiteral("file-list"));
  setContentsMargins(0, 0, 0, 0);
  QPalette shade = palette();
  shade.setBrush(QPalette::Window, styles::row_background);
  setPalette(shade);
  setAutoFillBackground(true);
  file_list->set_max_rows(max_rows);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setAlignment(Qt::AlignVCenter);
  layout->addWidget(new SeparatorLine(this, 0));
  layout->addWidget(area);
  layout->addWidget(summary_line);
  layout->addWidget(separator);
  layout->addWidget(box);
  adjustSize();
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

  for (DropZone* zone : {static_cast<DropZone*>(area), static_cast<DropZone*>(summary_line)}) {
    connect(zone, &DropZone::file_dropped, this, &FilesPanel::add_file);
    connect(zone, &DropZone::clicked, this, &FilesPanel::clicked);
    connect(zone, &DropZone::drop_done, this, &FilesPanel::drop_done);
  }
  connect(summary_line->toggle(), &ToggleButton::switched_on, box, [this] { box->expand(false); });
  connect(summary_line->toggle(), &ToggleButton::switched_off, box, &CollapsingPanel::collapse);
  connect(this, &FilesPanel::file_added, this, &FilesPanel::update_summary);
  connect(this, &FilesPanel::file_removed, this, &FilesPanel::update_summary);
  // The line under the summary goes with the open list.
  connect(box, &CollapsingPanel::expanding, separator, [this] {
    if (!entries.isEmpty()) separator->show();
  });
  connect(box, &CollapsingPanel::collapsed, separator, &QWidget::hide);

  summary_line->hide();
  separator->hide();
  box->collapse();
  box->expand(true);
  update_summary();
}

QList<QByteArray> FilesPanel::paths() const {
  QList<QByteArray> all;
  for (const auto& row : entries) all.append(row->path());
  return all;
}

std::int64_t FilesPanel::total_size() const {
  std::int64_t total = 0;
  for (const auto& row : entries) {
    if (!row->size_known()) return -1;
    total += row->size();
  }
  return total;
}

bool FilesPanel::checking() const {
  for (const auto& row : entries)
    if (row->checking()) return true;
  return false;
}

int FilesPanel::index_of(const QByteArray& path) const {
  for (int i = 0; i < entries.size(); ++i)
    if (entries[i]->path() == path) return i;
  return -1;
}

void FilesPanel::add_file(const QByteArray& path) {
  if (path.isEmpty() || index_of(path) >= 0) return;
  if (!is_text(path)) {
    VIMO_WARNING("%s: a name that is not UTF-8 refused", *this);
    Q_EMIT refused(path);
    return;
  }
  VIMO_LOG(3, "%s: adding %s", *this, path.toStdString());
  std::shared_ptr<FileItem> row = make_shared_widget<FileItem>(path);
  entries.append(row);
  connect(row.get(), &FileItem::remove_requested, this, &FilesPanel::remove_file);
  connect(row.get(), &FileItem::size_counted, this, &FilesPanel::update_summary);
  connect(row.get(), &FileItem::checked, this, [this, path] { row_checked(path); });
  separator->show();
  file_list->add_widget(row, ListWidget::bottom);
  if (entries.size() == 1) {
    box->collapse();
    box->expand(true);
  }
  summary_line->show();
  area->hide();
  Q_EMIT file_added();
}

void FilesPanel::row_checked(const QByteArray& path) {
  const int index = index_of(path);
  if (index < 0) return;
  const FolderWalk walk = entries[index]->walk();
  if (walk.refused_count > 0) {
    VIMO_WARNING("%s: %s holds %s things that cannot be sent", *this, path.toStdString(),
                 walk.refused_count);
    remove_file(path);
    Q_EMIT holds_unsendable(path, walk.refused, walk.refused_count);
  }
  if (!checking()) Q_EMIT checks_done();
}

void FilesPanel::add_paths(const QList<QByteArray>& paths) {
  VIMO_LOG(2, "%s: %s paths", *this, paths.size());
  for (const QByteArray& path : paths) add_file(path);
}

void FilesPanel::remove_file(const QByteArray& path) {
  int index = index_of(path);
  if (index < 0) {
    VIMO_LOG(3, "%s: %s is not listed; listed are:", *this, path.toStdString());
    for (const auto& row : entries) VIMO_LOG(3, "  %s", row->path().toStdString());
    return;
  }
  std::shared_ptr<FileItem> row = entries.takeAt(index);
  row->disconnect(this);
  file_list->set_widget_listed(row, false);
  Q_EMIT file_removed();
  // A send that waited for this row's check waits no longer.
  if (row->checking() && !checking()) Q_EMIT checks_done();
  if (entries.isEmpty()) {
    area->show();
    summary_line->hide();
    separator->hide();
  }
}

QString listed_text(int folders, int files) {
  using namespace panel_texts;
  const QString folder_part =
      folders == 1 ? text(one_folder) : text(panel_texts::folders).arg(folders);
  const QString file_part = files == 1 ? text(one_file) : text(file_count).arg(files);
  if (folders == 0) return file_part;
  if (files == 0) return folder_part;
  return text(folders_and_files).arg(folder_part, file_part);
}

void FilesPanel::update_summary() {
  if (entries.isEmpty()) {
    summary_line->set_text(text(panel_texts::summary_empty), true);
    return;
  }
  std::int64_t total = total_size();
  QString size = total < 0 ? text(panel_texts::counting) : format_byte_size(total);
  int folders = 0;
  for (const auto& row : entries)
    if (QFileInfo(QFile::decodeName(row->path())).isDir()) ++folders;
  summary_line->set_text(
      QString::fromUtf8(panel_texts::summary_format)
          .arg(listed_text(folders, static_cast<int>(entries.size()) - folders), size),
      true);
}

void FilesPanel::clear() {
  for (const auto& row : entries) row->disconnect(this);
  entries.clear();
  file_list->clear();
  update_summary();
  area->show();
  summary_line->hide();
  separator->hide();
  update();
}

QSize FilesPanel::sizeHint() const { return QSize(preferred_width, QWidget::sizeHint().height()); }

void FilesPanel::print(std::ostream& out) const { out << "FilesPanel"; }

}  // namespace vorn
