/*
 * Writes, reads back and deletes the desktop entry that starts this program at login. Writing goes
 * from the program's path bytes through a check that an entry can hold them, then quoting, then
 * value escaping, and the finished text replaces the file in one commit. Reading undoes those
 * layers in reverse and compares the resulting command with the program's path. An object holds
 * just the file name and the path, so each call works from the disk as it is at that moment.
 */
#include "vorn-gui-qt/platform/autostart.hh"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/platform/texts.hh"

VIMO_LOG_COMPONENT("vorn.AutostartEntry");

namespace vorn {
namespace platform {

namespace {

// An entry file larger than this is not one we wrote.
constexpr qint64 entry_bytes_max = 64 * 1024;
constexpr const char* entry_group = "[Desktop Entry]";

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// The characters the Exec rules escape with a backslash inside quotes.
bool escaped_in_quotes(QChar c) {
  return c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
         c == QLatin1Char('\\');
}

// The Exec rules' quoting of one argument, with literal percent signs
// doubled (a single one starts a field code).
QString quote_argument(const QString& argument) {
  // Inside the quotes a backslash goes before each reserved character, and a percent sign is
  // followed by a second one. The path /a b$5% becomes "/a b\$5%%", quotes included. An empty
  // argument still yields a pair of quotes, so it is not lost between its neighbours.
  QString out = QStringLiteral("\"");
  for (QChar c : argument) {
    if (escaped_in_quotes(c)) out += QLatin1Char('\\');
    out += c;
    if (c == QLatin1Char('%')) out += QLatin1Char('%');
  }
  out += QLatin1Char('"');
  return out;
}

// The string escapes of a value in a desktop entry file; applied after the
// quoting, so every backslash of the quoting is doubled.
QString escape_value(const QString& value) {
  // Line breaks must not survive as raw characters here, because the reader splits the file at
  // each newline. The value "/a\$5" from the quoting step comes out as "/a\\$5".
  QString out;
  for (QChar c : value) {
    switch (c.unicode()) {
      case '\\':
        out += QStringLiteral("\\\\");
        break;
      case '\n':
        out += QStringLiteral("\\n");
        break;
      case '\t':
        out += QStringLiteral("\\t");
        break;
      case '\r':
        out += QStringLiteral("\\r");
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Reverses escape_value, and also accepts \s for a space, which escape_value does not produce. An
// unknown escape makes the whole value invalid instead of being passed through.
std::optional<QString> unescape_value(const QString& value) {
  QString out;
  for (int i = 0; i < value.size(); ++i) {
    QChar c = value[i];
    if (c != QLatin1Char('\\')) {
      out += c;
      continue;
    }
    // A lone backslash at the end has nothing to escape, so the value is rejected before value[i]
    // could be read past its end.
    if (++i == value.size()) return std::nullopt;
    switch (value[i].unicode()) {
      case 's':
        out += QLatin1Char(' ');
        break;
      case 'n':
        out += QLatin1Char('\n');
        break;
      case 't':
        out += QLatin1Char('\t');
        break;
      case 'r':
        out += QLatin1Char('\r');
        break;
      case '\\':
        out += QLatin1Char('\\');
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

bool is_separator(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

// The program path as text for the entry; raises AutostartError when the
// entry cannot hold it.
QString program_text(const QByteArray& program) {
  // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
  // later call. The error flag is meaningful only once the decoding in the next line has run.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString path = decoder.decode(program);
  QString shown = QString::fromUtf8(program);
  if (decoder.hasError())
    throw AutostartError(text(platform_texts::autostart_not_utf8).arg(shown).toStdString());
  for (QChar c : path) {
    // These three have an escape in escape_value and can be stored; other control characters, such
    // as 0x1b, have none and are refused.
    bool escapable = c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
    if ((c.unicode() < 0x20 || c.unicode() == 0x7f) && !escapable)
      throw AutostartError(
          text(platform_texts::autostart_control_character).arg(shown).toStdString());
  }
  // An empty path ends here too, since it does not start with a slash.
  if (!path.startsWith(QLatin1Char('/')))
    throw AutostartError(text(platform_texts::autostart_not_absolute).arg(shown).toStdString());
  return path;
}

// Builds the whole file. The Type, Exec and X-GNOME-Autostart-enabled lines are the ones enabled()
// looks at, so a change to them has to be matched there.
QString entry_text(const QString& program) {
  QString out = text(entry_group) + QLatin1Char('\n');
  out += QStringLiteral("Type=Application\n");
  out += QStringLiteral("Version=1.4\n");
  out += QStringLiteral("Name=") + escape_value(text(platform_texts::autostart_name)) +
         QLatin1Char('\n');
  out += QStringLiteral("Comment=") + escape_value(text(platform_texts::autostart_comment)) +
         QLatin1Char('\n');
  out += QStringLiteral("Exec=") + exec_value({program}) + QLatin1Char('\n');
  out += QStringLiteral("Terminal=false\n");
  out += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
  return out;
}

}  // namespace

QString exec_value(const QStringList& arguments) {
  QStringList quoted;
  for (const QString& argument : arguments) quoted << quote_argument(argument);
  // Quoting comes first and escaping second; parse_exec_value depends on this order. An empty list
  // gives an empty value.
  return escape_value(quoted.join(QLatin1Char(' ')));
}

// Removes the value escapes first, then splits the command in one pass with two states, inside and
// outside quotes. Quoted and bare pieces that touch join into one argument: "/a b"c gives /a bc.
// An empty value gives an empty list, not a failure.
std::optional<QStringList> parse_exec_value(const QString& value) {
  std::optional<QString> command = unescape_value(value);
  if (!command) return std::nullopt;
  QStringList arguments;
  QString current;
  bool in_argument = false;
  bool quoted = false;
  const QString& s = *command;
  for (int i = 0; i < s.size(); ++i) {
    QChar c = s[i];
    if (quoted) {
      if (c == QLatin1Char('"')) {
        quoted = false;
      } else if (c == QLatin1Char('\\')) {
        // Inside quotes a backslash may stand only before one of the four characters that
        // quote_argument escapes.
        if (++i == s.size() || !escaped_in_quotes(s[i])) return std::nullopt;
        current += s[i];
      } else if (c == QLatin1Char('%')) {
        // A field code is not accepted inside quotes, so a percent sign must be followed by
        // another; the pair yields one.
        if (++i == s.size() || s[i] != QLatin1Char('%')) return std::nullopt;
        current += c;
      } else {
        current += c;
      }
      continue;
    }
    if (is_separator(c)) {
      if (in_argument) arguments << current;
      current.clear();
      in_argument = false;
    } else if (c == QLatin1Char('"')) {
      quoted = true;
      // Set at the opening quote rather than at the first character, so that "" counts as an empty
      // argument.
      in_argument = true;
    } else if (c == QLatin1Char('\\') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
      // Reserved outside quotes.
      return std::nullopt;
    } else if (c == QLatin1Char('%')) {
      // Outside quotes %% yields a single percent sign, while %f is kept as the two characters %f.
      if (++i == s.size()) return std::nullopt;
      // A field code stays as written: it is not part of a path.
      current += c;
      if (s[i] != QLatin1Char('%')) current += s[i];
      in_argument = true;
    } else {
      current += c;
      in_argument = true;
    }
  }
  // An opening quote that is never closed invalidates the whole value.
  if (quoted) return std::nullopt;
  if (in_argument) arguments << current;
  return arguments;
}

AutostartEntry::AutostartEntry() : AutostartEntry(default_file(), running_program()) {}

AutostartEntry::AutostartEntry(const QString& file, const QByteArray& program)
    : file_(file), program_(program) {}

QByteArray AutostartEntry::running_program() {
  QByteArray buffer(4096, '\0');
  ssize_t size = ::readlink("/proc/self/exe", buffer.data(), static_cast<size_t>(buffer.size()));
  // readlink reports a length and cuts a long path without an error, so a result that fills all
  // 4096 bytes may be incomplete and is not used.
  if (size <= 0 || size >= buffer.size()) {
    VIMO_WARNING("the program's path is unknown (%s); taking Qt's", std::strerror(errno));
    return QFile::encodeName(QCoreApplication::applicationFilePath());
  }
  buffer.truncate(static_cast<int>(size));
  return buffer;
}

QString AutostartEntry::default_file() {
  QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return config + QLatin1Char('/') + text(platform_texts::autostart_folder) + QLatin1Char('/') +
         text(platform_texts::autostart_file);
}

// Reads the file line by line and answers false for anything that does not clearly start this
// program. A missing or unreadable file simply means not enabled; nothing is thrown.
bool AutostartEntry::enabled() const {
  QFile entry(file_);
  if (!entry.open(QIODevice::ReadOnly)) return false;
  if (entry.size() > entry_bytes_max) {
    VIMO_WARNING("%s is too large for an autostart entry", file_.toStdString());
    return false;
  }
  QString content = QString::fromUtf8(entry.readAll());
  bool in_entry = false;
  bool application = false;
  std::optional<QStringList> command;
  for (const QString& raw : content.split(QLatin1Char('\n'))) {
    QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      // Any other group header switches this off again, so an Exec line in a later group is not
      // taken for the entry's own.
      in_entry = line == text(entry_group);
      continue;
    }
    int equals = line.indexOf(QLatin1Char('='));
    // Skips lines outside the group, lines without an equals sign and lines whose key is empty.
    if (!in_entry || equals <= 0) continue;
    QString key = line.left(equals).trimmed();
    QString value = line.mid(equals + 1).trimmed();
    if (key == QLatin1String("Hidden") && value == QLatin1String("true")) return false;
    if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))
      return false;
    // When Type or Exec is repeated, the last one counts, and a later malformed Exec clears an
    // earlier good one.
    if (key == QLatin1String("Type")) application = value == QLatin1String("Application");
    if (key == QLatin1String("Exec")) command = parse_exec_value(value);
  }
  if (!application || !command) return false;
  // The list comparison also fails when the command carries extra arguments.
  return *command == QStringList{QString::fromUtf8(program_)};
}

void AutostartEntry::enable() const {
  // Done before the disk is touched, so a path that cannot be written leaves no new folder or file
  // behind.
  QString program = program_text(program_);
  QFileInfo info(file_);
  if (!QDir().mkpath(info.absolutePath()))
    throw AutostartError(text(platform_texts::autostart_write_failed)
                             .arg(info.absolutePath(), QString::fromUtf8(std::strerror(errno)))
                             .toStdString());
  QSaveFile entry(file_);
  QByteArray bytes = entry_text(program).toUtf8();
  // The order matters: commit() runs only after every byte was accepted, and until it succeeds the
  // file that was there before stays in place.
  if (!entry.open(QIODevice::WriteOnly) || entry.write(bytes) != bytes.size() || !entry.commit())
    throw AutostartError(
        text(platform_texts::autostart_write_failed).arg(file_, entry.errorString()).toStdString());
  VIMO_LOG(2, "autostart entry %s written", file_.toStdString());
}

void AutostartEntry::disable() const {
  QFile entry(file_);
  if (!entry.exists()) return;
  if (!entry.remove())
    throw AutostartError(text(platform_texts::autostart_remove_failed)
                             .arg(file_, entry.errorString())
                             .toStdString());
  VIMO_LOG(2, "autostart entry %s removed", file_.toStdString());
}

}  // namespace platform
}  // namespace vorn
