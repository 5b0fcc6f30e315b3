#pragma once
// Reading the bundle's pictures and animations by the format their bytes
// name.
//
// The bundle's names carry no extension, so Qt would find a picture's
// format by asking every image plug-in (SVG, GIF, ICO, JPEG, ...) to look
// at its bytes, loading each plug-in and the libraries behind it; an icon
// from such a name also reads the desktop's whole MIME database. Read here,
// a PNG needs no plug-in and a GIF only Qt's GIF plug-in.
#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QMovie;
class QObject;

namespace vorn {
namespace resources {

/// The format of the bundle's file at `path` as Qt's image readers name it
/// ("png" or "gif"), from its first bytes; empty when it is neither (or
/// missing), so that Qt finds it out itself.
QByteArray picture_format(const QString& path);

/// The picture at `path`; a null pixmap when it does not load.
QPixmap picture(const QString& path);

/// An icon of the picture at `path`, with its double-size variant ("@2x")
/// on a screen of a higher pixel ratio, as QIcon(path) would have it.
QIcon icon(const QString& path);

/// The animation at `path`, not started.
QMovie* movie(const QString& path, QObject* parent);

}  // namespace resources
}  // namespace vorn
