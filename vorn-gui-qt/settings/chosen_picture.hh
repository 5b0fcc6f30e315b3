#pragma once
// The reading of a picture file the person chose for the account.
#include <QByteArray>
#include <QString>

namespace vorn {

/// ChosenPicture is what reading a chosen picture file gave: the file as
/// the service stores it, or why there is none.
struct ChosenPicture {
  enum class Outcome {
    ready,       // `bytes` holds the scaled, encoded picture
    unreadable,  // no picture in the file (too large, missing, not one)
    refused,     // a picture that does not encode
  };
  Outcome outcome = Outcome::unreadable;
  QByteArray bytes;
};

/// Reads and decodes the picture file at `path` (files larger than
/// settings_limits::picture_file_bytes_max are not read), scales it to fit
/// a square of `side` and encodes it as the service stores it. Touches the
/// disk and decodes: it runs on a worker, never on the interface thread.
/// Any thread (it uses no pixmap); never raises.
ChosenPicture read_chosen_picture(const QString& path, int side);

}  // namespace vorn
