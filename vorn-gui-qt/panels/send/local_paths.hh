#pragma once
// Local paths as the bytes the file system knows them by. Qt's own
// conversions of a name to text replace bytes that are not UTF-8, so the
// panels keep every path as bytes from where it enters (a drop, a
// hand-over) to the engine, and turn it into text only to show it.
#include <QByteArray>
#include <QList>
#include <QString>

class QMimeData;

namespace vorn {

/// The local files and folders among the addresses of dragged or dropped
/// data, in their order, as bytes: read from the data's own "text/uri-list"
/// (percent escapes decoded to the bytes they stand for), so any name
/// arrives whole. Addresses of another scheme or another host are left out.
QList<QByteArray> local_paths(const QMimeData* data);
/// Whether the data holds at least one local file or folder.
bool has_local_path(const QMimeData* data);

/// The path bytes of a file-manager address ("file:///home/a%20b",
/// "file://localhost/x", "file:/x"); empty for any other address.
QByteArray local_path_of(const QByteArray& address);

/// How a path handed to the panels is to be taken.
enum class PathCheck {
  /// An absolute path of an existing file or folder.
  ok,
  not_absolute,
  /// Nothing there, or it cannot be looked at.
  missing,
  /// A pipe, socket or device (or a link to one): not a thing to send.
  not_sendable,
  /// A name that is not UTF-8 text (the engine keeps the chosen paths as
  /// text), or one that reached Qt as text with bytes replaced and cannot
  /// be found again.
  not_carried,
};
/// Whether `bytes` are well-formed UTF-8.
bool is_text(const QByteArray& bytes);
/// Checks a path to add: absolute, a file or a folder (a link is
/// followed), and UTF-8 text.
PathCheck check_path(const QByteArray& path);
/// The same for a path Qt gives as text (a file dialog's answer).
PathCheck check_path(const QString& path);

/// The path as text for the user: the bytes decoded, replaced where they
/// are not UTF-8.
QString shown_path(const QByteArray& path);
/// The last part of the path (after the last '/'; empty after a trailing
/// '/').
QString shown_name(const QByteArray& path);

}  // namespace vorn
