#include "vorn-gui-qt/panels/send/file_item.hh"

#include <sys/stat.h>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/panels/send/file_size.hh"
#include "vorn-gui-qt/panels/send/local_paths.hh"
#include "vorn-gui-qt/panels/texts.hh"
#include "vorn-gui-qt/toolkit/painting/icon_provider.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/text/text_helpers.hh"
#include "vorn-gui-qt/toolkit/widgets/icon_button.hh"

VIMO_LOG_COMPONENT("vorn.FileItem");

namespace vorn {

const QString FileItem::remove_picture = QStringLiteral(":/send/delete");

namespace {

bool is_folder(const QByteArray& path) {
  struct stat info;
  return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

FileItem::FileItem(const QByteArray& path, QWidget* parent, int deadline_ms)
    : ColoredWidget(parent, styles::row_background, false),
      path_(path),
      name_(shown_name(path)),
      icon_label_(new QLabel(this)),
      name_label_(new QLabel(this)),
      size_label_(new QLabel(panel_texts::text(panel_texts::checking), this)),
      remove_button_(new IconButton(remove_picture, this, QSize(-1, -1),
                                    [this] { Q_EMIT remove_requested(path_); })),
      cancel_(std::make_shared<std::atomic<bool>>(false)) {
  VIMO_LOG(2, "%s", *this);
  auto* layout = new QHBoxLayout(this);
  layout->setAlignment(Qt::AlignVCenter);
  setContentsMargins(side_margin, 0, side_margin, 0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  setObjectName(QStringLiteral("file-row"));
  setAccessibleName(plain_text::inline_text(name_));
  remove_button_->setObjectName(QStringLiteral("remove"));
  remove_button_->setAccessibleName(
      panel_texts::text(panel_texts::remove_file_name).arg(plain_text::inline_text(name_)));
  styles::file_name.apply(name_label_);
  plain_text::make_plain(name_label_);
  name_label_->setToolTip(plain_text::tool_tip(name_));
  name_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  styles::file_size.apply(size_label_);

  const bool folder = is_folder(path);
  const QPixmap& picture = folder ? IconProvider::instance()->picture(picture_kinds::folder)
                                  : IconProvider::instance()->icon_for(name_);
  icon_label_->setPixmap(
      picture.scaled(icon_side, icon_side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  icon_label_->setFixedSize(icon_side, icon_side);

  layout->addWidget(icon_label_);
  layout->addSpacing(icon_gap);
  layout->addWidget(name_label_, 1);
  layout->addWidget(size_label_);
  layout->addSpacing(button_gap);
  layout->addWidget(remove_button_);

  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  setFixedHeight(row_height);
  elide_name();

  // A file's size is one look at it; only a folder is walked.
  if (!folder) {
    take_walk(walk_folder(path));
    return;
  }
  connect(&counting_, &QFutureWatcher<FolderWalk>::finished, this,
          [this] { take_walk(counting_.result()); });
  std::shared_ptr<std::atomic<bool>> cancel = cancel_;
  counting_.setFuture(QtConcurrent::run(
      QThreadPool::globalInstance(), [path, cancel] { return walk_folder(path, cancel.get()); }));
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, &FileItem::give_up);
  deadline_.start(deadline_ms);
}

FileItem::~FileItem() {
  cancel_->store(true);
  // The watcher goes with the row; the count, if it still runs, ends on
  // its own and nothing reads its result.
  counting_.disconnect(this);
}

void FileItem::wait_for_size() {
  if (size_known()) return;
  counting_.waitForFinished();
  take_walk(counting_.result());
}

void FileItem::take_walk(const FolderWalk& walk) {
  if (size_known()) return;
  deadline_.stop();
  const bool was_checking = checking_;
  checking_ = false;
  walk_ = walk;
  size_ = walk.size;
  VIMO_LOG(3, "%s: %s bytes, %s things that cannot be sent%s", *this, walk.size, walk.refused_count,
           walk.complete ? "" : ", not walked to its end");
  size_label_->setText(walk.complete
                           ? format_byte_size(size_)
                           : panel_texts::text(panel_texts::at_least).arg(format_byte_size(size_)));
  elide_name();
  Q_EMIT size_counted(size_);
  if (was_checking) Q_EMIT checked();
}

void FileItem::give_up() {
  if (!checking_) return;
  VIMO_WARNING("%s: the check ran out of time", *this);
  // The walk stops at its next entry and brings what it counted; the row
  // no longer holds up a send meanwhile.
  cancel_->store(true);
  checking_ = false;
  walk_.complete = false;
  setToolTip(panel_texts::text(panel_texts::check_gave_up));
  Q_EMIT checked();
}

QSize FileItem::sizeHint() const { return QSize(ColoredWidget::sizeHint().width(), row_height); }

void FileItem::resizeEvent(QResizeEvent* event) {
  ColoredWidget::resizeEvent(event);
  elide_name();
}

void FileItem::elide_name() {
  QFontMetrics metrics(name_label_->font());
  name_label_->setText(
      metrics.elidedText(plain_text::inline_text(name_), Qt::ElideMiddle, name_label_->width()));
}

void FileItem::print(std::ostream& out) const { out << "FileItem(" << path_.toStdString() << ")"; }

}  // namespace vorn
