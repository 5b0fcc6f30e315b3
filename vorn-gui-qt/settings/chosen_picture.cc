/*
 * Turns a picture file into the bytes the service stores: size check, decoding, scaling, then
 * encoding. The result starts as unreadable, and only a decoded picture moves it to ready or
 * refused.
 */
#include "vorn-gui-qt/settings/chosen_picture.hh"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/settings/limits.hh"

VIMO_LOG_COMPONENT("vorn.ChosenPicture");

namespace vorn {

ChosenPicture read_chosen_picture(const QString& path, int side) {
  ChosenPicture chosen;
  try {
    QImage image;
    // A missing file has size 0 and passes this check; the reader then gives the null image.
    if (QFileInfo(path).size() <= settings_limits::picture_file_bytes_max) {
      QImageReader reader(path);
      reader.setAutoTransform(true);
      image = reader.read();
    }
    if (image.isNull()) {
      VIMO_WARNING("%s is no picture", QFile::encodeName(path).toStdString());
      return chosen;
    }
    // Keeps the proportions: with a side of 512, 2000x1000 becomes 512x256.
    chosen.bytes = State::avatar_file_bytes(
        image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    chosen.outcome =
        chosen.bytes.isEmpty() ? ChosenPicture::Outcome::refused : ChosenPicture::Outcome::ready;
  } catch (...) {
    VIMO_ERROR("reading %s failed: %s", QFile::encodeName(path).toStdString(),
               vimo::exception_string());
    // Drops whatever was filled in before the throw, back to unreadable without bytes.
    chosen = ChosenPicture();
  }
  return chosen;
}

}  // namespace vorn
