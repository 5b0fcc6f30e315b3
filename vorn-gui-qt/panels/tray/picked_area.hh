#pragma once
// Where the tray panel keeps a picked part of the screen before it sends it.
#include <QDateTime>
#include <QPixmap>
#include <QString>

namespace vorn {

/// Saves `picture` as a PNG file named from `when` in `folder` (made, for
/// the user alone, when missing) and returns its path. Never replaces a
/// file: a name in use gets a number. Raises vimo::Error when the file
/// cannot be written.
QString save_picked_area(const QPixmap& picture, const QString& folder,
                         const QDateTime& when = QDateTime::currentDateTime());
/// The folder `save_picked_area` is meant for: the client's own cache
/// folder of pictures.
QString picked_area_folder();

}  // namespace vorn
