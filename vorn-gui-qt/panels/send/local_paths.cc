/*
 * Turns dragged addresses into path bytes and sorts paths by whether they can be sent. Each line
 * of the address list goes through local_path_of, which strips scheme and host, cuts off query and
 * fragment and only then decodes the escapes. check_path is a separate step that asks the file
 * system, so a path taken from a drop may still name nothing. No state is kept between calls.
 */
#include "vorn-gui-qt/panels/send/local_paths.hh"

#include <sys/stat.h>

#include <QFile>
#include <QMimeData>
#include <QUrl>

#include "vorn-gui-qt/toolkit/text/text_helpers.hh"

namespace vorn {

namespace {

constexpr const char* uri_list_format = "text/uri-list";
constexpr const char* file_scheme = "file:";
constexpr const char* local_host = "localhost";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes the percent escapes stand for; a '%' not followed by two hex
// digits stays as it is.
QByteArray percent_decoded(const QByteArray& text) {
  QByteArray out;
  out.reserve(text.size());
  for (int i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%C3" gives 12 * 16 + 3 = 195, one byte, while "100%"
    // is copied unchanged. Skipping the digits decodes once only, so "%2541" becomes "%41".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.append(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.append(text[i]);
    }
  }
  return out;
}

}  // namespace

QByteArray local_path_of(const QByteArray& address) {
  const QByteArray scheme(file_scheme);
  if (address.size() <= scheme.size() || address.left(scheme.size()).toLower() != scheme)
    return QByteArray();
  QByteArray rest = address.mid(scheme.size());
  if (rest.startsWith("//")) {
    rest = rest.mid(2);
    int slash = rest.indexOf('/');
    if (slash < 0) return QByteArray();
    QByteArray host = rest.left(slash);
    if (!host.isEmpty() && host.toLower() != local_host) return QByteArray();
    rest = rest.mid(slash);
  }
  if (!rest.startsWith('/')) return QByteArray();
  // A query or fragment is not part of a file's address.
  int end = rest.indexOf('?');
  int hash = rest.indexOf('#');
  if (hash >= 0 && (end < 0 || hash < end)) end = hash;
  if (end >= 0) rest = rest.left(end);
  // Decoding comes after the cut, so an escaped "%3F" or "%23" stays in the name.
  QByteArray path = percent_decoded(rest);
  // A zero byte would end the C string given to stat early and name another file.
  if (path.contains('\0')) return QByteArray();
  return path;
}

QList<QByteArray> local_paths(const QMimeData* data) {
  QList<QByteArray> paths;
  if (data == nullptr) return paths;
  const QString format = QString::fromLatin1(uri_list_format);
  if (data->hasFormat(format)) {
    for (QByteArray line : data->data(format).split('\n')) {
      // Trimming also removes the '\r' of lines that end in "\r\n".
      line = line.trimmed();
      if (line.isEmpty() || line.startsWith('#')) continue;
      QByteArray path = local_path_of(line);
      if (!path.isEmpty()) paths.append(path);
    }
    return paths;
  }
  // Data made inside this process may hold only Qt's list of addresses.
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && url.host().isEmpty())
      paths.append(QFile::encodeName(url.toLocalFile()));
  return paths;
}

bool has_local_path(const QMimeData* data) { return !local_paths(data).isEmpty(); }

bool is_text(const QByteArray& bytes) { return is_utf8(bytes); }

PathCheck check_path(const QByteArray& path) {
  if (!path.startsWith('/')) return PathCheck::not_absolute;
  struct stat info;
  // A missing path is reported as missing even when its name is not UTF-8, because the text check
  // comes last.
  if (::stat(path.constData(), &info) != 0) return PathCheck::missing;
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return PathCheck::not_sendable;
  if (!is_text(path)) return PathCheck::not_carried;
  return PathCheck::ok;
}

PathCheck check_path(const QString& path) {
  PathCheck check = check_path(QFile::encodeName(path));
  // A replaced byte makes the lookup fail, hence the other answer; an existing file whose name
  // really holds U+FFFD passes.
  if (check == PathCheck::missing && path.contains(QChar::ReplacementCharacter))
    return PathCheck::not_carried;
  return check;
}

QString shown_path(const QByteArray& path) { return from_utf8(path); }

QString shown_name(const QByteArray& path) {
  int slash = path.lastIndexOf('/');
  return from_utf8(slash < 0 ? path : path.mid(slash + 1));
}

}  // namespace vorn
