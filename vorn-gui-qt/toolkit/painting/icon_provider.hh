#pragma once
// The pictures that stand for a kind of file or a device's system.

#include <map>
#include <string>
#include <unordered_map>

#include <QPixmap>
#include <QString>

namespace vorn {

/// A picture kind: file types 0 to 11, device systems 12 to 17.
namespace picture_kinds {
constexpr int archive = 0;
constexpr int cat = 1;
constexpr int folder = 2;
constexpr int illustrator = 3;
constexpr int music = 4;
constexpr int photoshop = 5;
constexpr int picture = 6;
constexpr int powerpoint = 7;
constexpr int document = 8;
/// Every extension the table does not know.
constexpr int unknown_file = 9;
constexpr int video = 10;
constexpr int spreadsheet = 11;
constexpr int windows = 12;
constexpr int linux_device = 13;
constexpr int mac = 14;
constexpr int ios = 15;
constexpr int android = 16;
/// A device of any other system, and any kind outside the table.
constexpr int unknown_device = 17;
}  // namespace picture_kinds

/// IconProvider is the one process-wide source of file-type and device
/// pictures: by a file name's extension, or by a picture kind.
///
///     label->setPixmap(IconProvider::instance()->icon_for(name).scaled(42, 42));
///
/// Every picture is loaded once; lookups return references into the
/// provider, valid while the program runs. Create it only once the
/// QApplication exists.
class IconProvider {
 public:
  /// The single provider, made on the first call.
  static IconProvider* instance();

  /// The resource path of each kind's picture.
  static const std::map<int, QString>& picture_paths();

  /// The picture for the file name's extension (the text after its last
  /// dot, the whole name without one), compared exactly; an extension the
  /// table does not know gets the unknown-file picture.
  const QPixmap& icon_for(const QString& file_name) const;
  /// The kind `icon_for` chooses for the name.
  int kind_for(const QString& file_name) const;
  /// The picture of a kind; a kind outside the table gets the picture of
  /// an unknown device.
  const QPixmap& picture(int kind) const;

  virtual ~IconProvider() = default;

 private:
  IconProvider();

  std::map<int, QPixmap> pictures;
  const std::unordered_map<std::string, int>& extensions;
};

}  // namespace vorn
