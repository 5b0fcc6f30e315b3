#pragma once
// Pictures the tray panel sends (a part of the screen, a copied picture).
#include <cstdint>
#include <map>
#include <set>

#include <QByteArray>
#include <QObject>
#include <QPixmap>
#include <QString>

#include "vorn-gui-qt/panels/errors.hh"

namespace vorn {

class State;

/// PictureStore writes the pictures the user sends from the tray panel as
/// PNG files in a folder only the user can enter (0700), each file created
/// anew (never over an existing one) and readable by the user only (0600).
/// A picture stays while a transfer or link that carries it may still
/// read it: it is removed once all of them are over, or at once when it
/// was not sent. A start removes the pictures no unfinished transfer of
/// the previous run names.
///
/// Interface thread only.
class PictureStore : public QObject {
  Q_OBJECT

 public:
  /// `folder`: where the pictures go (made when missing).
  PictureStore(State* state, const QByteArray& folder, QObject* parent = nullptr);

  /// The area picker's folder (picked_area_folder).
  static QByteArray default_folder();

  /// Writes `picture` (a copied one) as a new PNG file; its path. Raises
  /// PictureError naming the folder or the file when it cannot.
  QByteArray write(const QPixmap& picture);
  /// Writes a picture the area picker took, named as the picker names its
  /// pictures (save_picked_area), and keeps it like the others.
  QByteArray write_picked(const QPixmap& picture);
  /// Whether `path` is one of the pictures written here and not removed.
  bool holds(const QByteArray& path) const { return pictures.count(path) != 0; }
  /// The pictures of `paths` went out with the transactions or links `ids`:
  /// each is kept until they are all over.
  void sent(const QList<QByteArray>& paths, const std::vector<std::uint32_t>& ids);
  /// Removes every picture that was not sent.
  void drop_unsent();
  /// Removes the pictures of the folder that no unfinished transfer or
  /// link of the hub names.
  void sweep();
  const QByteArray& folder() const { return directory; }

 public Q_SLOTS:
  /// Looks again at the pictures of transaction or link `id`.
  void check(std::uint32_t id);

 private:
  bool over(std::uint32_t id) const;
  void remove(const QByteArray& path);
  void ensure_folder();
  QByteArray keep(const QByteArray& path);

  State* hub;
  QByteArray directory;
  // Each picture with the transactions and links it still waits for (none:
  // not sent yet).
  std::map<QByteArray, std::set<std::uint32_t>> pictures;
  std::uint64_t written = 0;
};

}  // namespace vorn
