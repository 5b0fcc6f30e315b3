#pragma once
// The panels against the real hub and engine on the local service: a
// signed-in Alice, helpers for drops, keys and files.
#include <memory>
#include <string>

#include <QByteArray>
#include <QList>
#include <QMimeData>
#include <QStringList>
#include <QWidget>

#include "hub_fixture.hh"

namespace vorn_test {

/// PanelFixture is the hub fixture with Alice signed in and the hub's data
/// loaded; transfers to people without a device keep their stored copy in
/// the scratch folder.
class PanelFixture : public HubFixture {
 protected:
  void SetUp() override;

  /// Alice's hub made again and signed in again, with her data loaded: a
  /// device that signed in elsewhere meanwhile is in her device list only
  /// after a new sign-in.
  void sign_in_again();
  /// The path's bytes.
  static QByteArray bytes(const boost::filesystem::path& path);
  /// A folder in the scratch folder with `files` files of `size` bytes.
  boost::filesystem::path make_folder(const std::string& name, int files, std::size_t size);
  /// Dragged data holding `addresses` as its "text/uri-list".
  static std::unique_ptr<QMimeData> uri_list(const QList<QByteArray>& addresses);
  /// The file-manager address of a local path.
  static QByteArray address_of(const QByteArray& path);
  /// A drag of `data` entering `target`, then dropped on it; whether the
  /// drag was accepted.
  static bool drag_and_drop(QWidget* target, QMimeData* data);
  /// A key press and release delivered to `target`.
  static void key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  /// The message popups that exist now (shown, or hidden and not yet gone).
  static std::vector<QWidget*> message_popups();
  /// "title: text" of each message popup made since `before`.
  static QStringList said_since(const std::vector<QWidget*>& before);
  /// Lets queued events and the hub's poll run for `ms`.
  void settle(int ms = 100);
};

}  // namespace vorn_test
