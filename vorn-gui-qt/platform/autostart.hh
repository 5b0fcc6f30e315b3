#pragma once
// platform/: what stands in for the platform: autostart, peer credentials, shortcuts, capture.
//
// Starting the client when the user logs in: an XDG autostart entry.
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "vimo/core/exception.hh"

namespace vorn {
namespace platform {

/// AutostartError is an autostart entry that could not be written or
/// removed, or a program path that no desktop entry can name; its message
/// says which and why, in words for the user.
class AutostartError : public vimo::Error {
 public:
  using vimo::Error::Error;
};

/// AutostartEntry is the desktop entry in the user's autostart folder
/// (`$XDG_CONFIG_HOME/autostart/`) that desktops read at login to start a
/// program. The entry names the program by its full path, quoted by the
/// Desktop Entry rules, so a path holding spaces, quotes, `$`, `%` or
/// backslashes starts that program and nothing else.
///
///     platform::AutostartEntry entry;         // this program, the user's folder
///     entry.enable();                         // raises AutostartError
///     bool on = entry.enabled();              // read back from the file
///
/// Any thread; one entry file per object, nothing cached.
class AutostartEntry {
 public:
  /// The entry of the running program in the user's autostart folder.
  AutostartEntry();
  /// The entry `file` for the program at `program` (its path's bytes).
  AutostartEntry(const QString& file, const QByteArray& program);

  /// Whether the file on disk starts this program at login: it exists, is
  /// a desktop entry that is neither hidden nor switched off, and its
  /// command is exactly the program's path with no arguments.
  bool enabled() const;
  /// Writes the entry (atomically: a reader sees the old file or the new
  /// one, never a part). Raises AutostartError when the path cannot be
  /// written in an entry or the file cannot be written.
  void enable() const;
  /// Removes the entry; a missing file is no error. Raises AutostartError
  /// when the file stays.
  void disable() const;

  const QString& file() const { return file_; }
  const QByteArray& program() const { return program_; }

  /// The running program's path, as the kernel has it.
  static QByteArray running_program();
  /// `$XDG_CONFIG_HOME/autostart/<entry name>` (XDG_CONFIG_HOME defaulting
  /// to ~/.config).
  static QString default_file();

 private:
  QString file_;
  QByteArray program_;
};

/// The value of an Exec key that runs `arguments` (the first the program),
/// each quoted and the whole escaped as the key's value is written in the
/// file.
QString exec_value(const QStringList& arguments);
/// The arguments of an Exec key's value as written in the file; none when
/// it breaks the quoting rules.
std::optional<QStringList> parse_exec_value(const QString& value);

}  // namespace platform
}  // namespace vorn
