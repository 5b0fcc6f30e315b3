#include "vorn-gui-qt/resources/pictures.hh"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMovie>

namespace vorn {
namespace resources {

namespace {

constexpr char png_signature[] = "\x89PNG\r\n\x1a\n";
constexpr char gif_signature[] = "GIF8";

}  // namespace

QByteArray picture_format(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  const QByteArray start = file.read(sizeof png_signature - 1);
  if (start.startsWith(QByteArray::fromRawData(png_signature, sizeof png_signature - 1)))
    return QByteArrayLiteral("png");
  if (start.startsWith(QByteArray::fromRawData(gif_signature, sizeof gif_signature - 1)))
    return QByteArrayLiteral("gif");
  return QByteArray();
}

QPixmap picture(const QString& path) {
  const QByteArray format = picture_format(path);
  QImageReader reader(path, format);
  // Given a format, the reader still asks every plug-in first unless told
  // not to guess.
  reader.setAutoDetectImageFormat(format.isEmpty());
  return QPixmap::fromImageReader(&reader);
}

QIcon icon(const QString& path) {
  QIcon icon;
  const QPixmap normal = picture(path);
  if (!normal.isNull()) icon.addPixmap(normal);
  // As Qt's own icons from files: the double size on screens that use it
  // (its reader marks an "@2x" picture as of ratio 2).
  const QString doubled = path + QStringLiteral("@2x");
  if (qApp != nullptr && qApp->devicePixelRatio() > 1.0 && QFile::exists(doubled)) {
    const QPixmap large = picture(doubled);
    if (!large.isNull()) icon.addPixmap(large);
  }
  return icon;
}

QMovie* movie(const QString& path, QObject* parent) {
  return new QMovie(path, picture_format(path), parent);
}

}  // namespace resources
}  // namespace vorn
