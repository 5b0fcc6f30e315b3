/*
 * Works out which file a run logs to, and clears such files away. A rotating file looks on the
 * disk for a free index when it is built and derives its neighbours from that index by
 * wrap-around, so the three stay fixed for the object's life. Removing the next file opens the gap
 * that a later start's search finds.
 */
#include "vorn-gui-qt/app/logging/log_file.hh"

#include <QDir>
#include <QFile>

#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/path.hh"
#include "vorn-gui-qt/app/texts.hh"

VIMO_LOG_COMPONENT("vorn.LogFile");

namespace vorn {

namespace {

QString native(const std::string& path) {
  return QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path)));
}

std::string numbered(const std::string& pattern, int index) {
  return vimo::format_string(pattern, index);
}

// The count is added before the second remainder because % keeps the sign of its left side:
// modulo(-1, 4) is (-1 + 4) % 4 = 3.
int modulo(int value, int count) { return count > 0 ? ((value % count) + count) % count : 0; }

}  // namespace

LogFile::LogFile(std::string path) : path_(std::move(path)) {}

LogFile::~LogFile() = default;

std::string LogFile::previous_path() const { return {}; }

std::string LogFile::next_path() const { return {}; }

bool LogFile::remove_next() { return false; }

bool LogFile::discard() {
  VIMO_LOG(2, "discarding the log file %s", path_);
  if (path_.empty()) return true;
  QFile file(native(path_));
  file.close();
  if (!file.exists()) VIMO_LOG(3, "the log file %s does not exist", path_);
  if (file.remove()) {
    VIMO_LOG(3, "removed %s", path_);
    return true;
  }
  VIMO_WARNING("cannot remove the log file %s: %s", path_, file.errorString().toStdString());
  // QFile::rename does not overwrite, so a file left under the aside name by an earlier discard
  // has to go first.
  const QString aside = native(path_ + texts::discarded_log_suffix);
  QFile::remove(aside);
  if (file.rename(aside)) return true;
  VIMO_WARNING("cannot move the log file %s aside: %s", path_, file.errorString().toStdString());
  return false;
}

int RotatingLogFile::first_free_index(const std::string& pattern, int count) {
  int free = 0;
  for (int i = 0; i < count; ++i) {
    if (!QFile::exists(native(numbered(pattern, i)))) {
      free = i;
      break;
    }
  }
  VIMO_LOG(3, "first free log file index: %s", free);
  return free;
}

// With four files and only index 2 free, this run takes 2, the previous is 5 % 4 = 1 and the next
// is 3.
RotatingLogFile::RotatingLogFile(const std::string& pattern, int count)
    : LogFile(numbered(pattern, first_free_index(pattern, count))),
      pattern_(pattern),
      count_(count),
      current_(first_free_index(pattern, count)),
      previous_(modulo(current_ + count - 1, count)),
      next_(modulo(current_ + 1, count)) {}

std::string RotatingLogFile::previous_path() const { return numbered(pattern_, previous_); }

std::string RotatingLogFile::next_path() const { return numbered(pattern_, next_); }

bool RotatingLogFile::remove_next() {
  const std::string next = next_path();
  VIMO_LOG(3, "removing the next log file %s", next);
  return QFile::remove(native(next));
}

std::string log_file_pattern(const std::string& folder, const std::string& name_pattern) {
  std::string escaped;
  for (char c : folder) {
    escaped += c;
    // The joined path later goes through the formatter, which turns "%%" back into one '%';
    // name_pattern stays unescaped because its index placeholder must survive.
    if (c == '%') escaped += '%';
  }
  return vimo::fs::join(escaped, name_pattern);
}

}  // namespace vorn
