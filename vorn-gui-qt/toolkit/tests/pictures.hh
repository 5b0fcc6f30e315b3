#pragma once
// Picture files for widget tests: flat-coloured PNG files, named without an
// extension like the resource bundle's pictures, in a folder that goes
// with the fixture.

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

namespace vorn_test {

inline QPixmap filled(QSize size, const QColor& color);

class Pictures {
 public:
  /// Writes a picture of `size` filled with `color` as `name` and returns
  /// its path.
  QString make(const QString& name, QSize size, const QColor& color) {
    const QString path = folder.filePath(name);
    filled(size, color).save(path, "PNG");
    return path;
  }
  /// A path under the folder where no picture is.
  QString missing(const QString& name) const { return folder.filePath(name); }

 private:
  QTemporaryDir folder;
};

/// A picture of `size` filled with `color`.
inline QPixmap filled(QSize size, const QColor& color) {
  QPixmap picture(size);
  picture.fill(color);
  return picture;
}

/// The colour of the picture's pixel at (x, y).
inline QColor pixel(const QPixmap& picture, int x = 0, int y = 0) {
  return picture.toImage().pixelColor(x, y);
}

}  // namespace vorn_test
