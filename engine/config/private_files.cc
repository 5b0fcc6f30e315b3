/*
 * Writes, reads and judges the engine's own files. A write makes the missing parent directories
 * and then replaces the file through AtomicFile; a read goes through AtomicFile as well, after a
 * check of the size. read_or_set_aside joins the steps: it looks at the entry's kind and size,
 * reads it, hands the content to a callback, and renames what is refused to a free sibling name.
 * Nothing is kept between calls; the list of moved entries is the caller's.
 */
#include "engine/config/private_files.hh"

#include <sys/stat.h>

#include <cerrno>
#include <istream>
#include <iterator>
#include <ostream>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "engine/error.hh"
#include "engine/limits.hh"
#include "engine/texts.hh"
#include "sched/exceptions.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/atomic_file.hh"

VIMO_LOG_COMPONENT("engine.files");

namespace engine {

namespace bfs = boost::filesystem;

// Walks up from `directory` to the nearest existing directory, noting what is missing, then
// creates from the top down. With only /a present, /a/b/c notes /a/b/c and then /a/b, and makes
// them in reverse order. An empty path is accepted because a bare file name has an empty parent.
void make_private_directories(const bfs::path& directory) {
  if (directory.empty()) return;
  std::vector<bfs::path> missing;
  bfs::path at = directory;
  while (!at.empty()) {
    boost::system::error_code error;
    bfs::file_status status = bfs::status(at, error);
    if (status.type() == bfs::directory_file) break;
    if (status.type() != bfs::file_not_found)
      throw bfs::filesystem_error(
          "cannot create directory", at,
          error ? error
                : boost::system::errc::make_error_code(boost::system::errc::not_a_directory));
    missing.push_back(at);
    at = at.parent_path();
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is let through because another process may make the same directory between the walk
    // and this call; the check below then tells whether the entry really is a directory.
    if (::mkdir(it->c_str(), limits::private_directory_mode) != 0 && errno != EEXIST)
      throw bfs::filesystem_error(
          "cannot create directory", *it,
          boost::system::error_code(errno, boost::system::system_category()));
    if (!bfs::is_directory(*it))
      throw bfs::filesystem_error(
          "cannot create directory", *it,
          boost::system::errc::make_error_code(boost::system::errc::not_a_directory));
    VIMO_LOG(2, "created directory %s", it->string());
  }
}

void write_private_file(const bfs::path& path, const std::function<void(std::ostream&)>& write) {
  make_private_directories(path.parent_path());
  // What an interrupted replacement left is repaired by the next read.
  vimo::fs::AtomicFile file(path, vimo::fs::AtomicFile::Use::write_only);
  file.write().run([&](vimo::fs::AtomicFile::WriteHandle& handle) {
    write(handle.stream());
    // Buffered output may fail only when it is flushed, so the flush and the check come before the
    // handle's work ends; raising here is what keeps the old content in place.
    handle.stream().flush();
    if (!handle.stream()) throw vimo::Error(vimo::format_string("cannot write %s", path.string()));
  });
}

std::string read_private_file(const bfs::path& path, std::uint64_t max) {
  vimo::fs::AtomicFile file(path);
  if (!file.exists()) throw vimo::Error(vimo::format_string("no file %s", path.string()));
  boost::system::error_code error;
  std::uint64_t size = bfs::file_size(path, error);
  if (error)
    throw vimo::Error(vimo::format_string("cannot read %s: %s", path.string(), error.message()));
  // Checked before the content is loaded, so a file over the limit is refused without being held
  // in memory.
  if (size > max)
    throw vimo::Error(vimo::format_string("%s is too large: %s bytes", path.string(), size));
  std::string content;
  file.read().run([&](vimo::fs::AtomicFile::ReadHandle& handle) {
    std::istream& in = handle.stream();
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw vimo::Error(vimo::format_string("cannot read %s", path.string()));
  });
  return content;
}

namespace {

// Why the entry at `path` cannot hold one of the engine's files of at most
// `max` bytes: it is a folder or another kind of entry, or it is larger.
// Empty when it is a regular file within the limit or is missing.
std::string unusable_file(const bfs::path& path, std::uint64_t max) {
  boost::system::error_code error;
  const bfs::file_status status = bfs::status(path, error);
  // An entry whose status cannot be had is not judged here: the read that follows meets the error,
  // and `unreadable` then decides what becomes of it.
  if (status.type() == bfs::file_not_found || status.type() == bfs::status_error) return {};
  if (status.type() != bfs::regular_file) return "it is not a file";
  const std::uint64_t size = bfs::file_size(path, error);
  if (!error && size > max) return vimo::format_string("it is too large: %s bytes", size);
  return {};
}

// Moves the unusable entry at `path` aside, whole, to a sibling with the
// moved-aside suffix (and a number when that name is taken), logs a warning
// with `why` and adds it to `record`. Raises when the move fails.
bfs::path move_aside(const bfs::path& path, const std::string& why, SetAsideFiles* record) {
  bfs::path target = path.string() + texts::moved_aside_suffix;
  // symlink_status looks at the link itself, so a dangling link counts as a taken name too. The
  // bare suffix is tried first, then the suffix with ".1", ".2" and so on.
  for (int n = 1; bfs::exists(bfs::symlink_status(target)); ++n)
    target = path.string() + texts::moved_aside_suffix + "." + std::to_string(n);
  bfs::rename(path, target);
  VIMO_WARNING("%s: %s; moved aside to %s", path.string(), why, target.string());
  if (record) record->add(SetAsideFile{path.string(), target.string(), why});
  return target;
}

// move_aside, a failed move logged and not raised.
void keep_unreadable_aside(const bfs::path& path, const std::string& why, SetAsideFiles* record) {
  boost::system::error_code error;
  if (!bfs::exists(bfs::symlink_status(path, error))) return;
  try {
    move_aside(path, why, record);
  } catch (const std::exception& e) {
    VIMO_WARNING("%s: %s; cannot move it aside: %s", path.string(), why, e.what());
  }
}

}  // namespace

void set_aside_file(const bfs::path& path, const std::string& why, SetAsideFiles* record) {
  keep_unreadable_aside(path, why, record);
}

bool read_or_set_aside(const bfs::path& path, std::uint64_t max, const std::string& what,
                       SetAsideFiles* record, Unreadable unreadable,
                       const std::function<void(const std::string&)>& use) {
  const auto set_aside = [&](const std::string& why) {
    const std::string reason = "unusable " + what + ": " + why;
    // Both ways end in false, so the caller can return this result directly; a failed rename gets
    // out only under `raise`.
    if (unreadable == Unreadable::raise)
      move_aside(path, reason, record);
    else
      keep_unreadable_aside(path, reason, record);
    return false;
  };
  boost::system::error_code error;
  // This status follows links, so a dangling link reads as nothing there and is left alone.
  if (bfs::status(path, error).type() == bfs::file_not_found) return false;
  const std::string unusable = unusable_file(path, max);
  // Kept aside, not read past: a save must not replace what it holds.
  if (!unusable.empty()) return set_aside(unusable);
  std::string content;
  try {
    content = read_private_file(path, max);
  } catch (const std::exception& e) {
    // The file stays where it is in this case: failing to read it says nothing about its content.
    if (unreadable == Unreadable::raise) throw;
    return set_aside(e.what());
  }
  try {
    use(content);
    return true;
  } catch (const sched::Terminate&) {
    // Termination of the coroutine inside `use` is no refusal of the content, so it passes on and
    // the file is not moved.
    throw;
  } catch (const std::exception& e) {
    return set_aside(content.empty() ? std::string("it is empty") : std::string(e.what()));
  }
}

const std::string& check_path_identifier(const std::string& what, const std::string& text) {
  // With '.' and '/' outside the allowed set, neither ".." nor a separator can get into a path:
  // "a/b" and "a.b" are both refused. The ranges are spelled out so that the locale has no say.
  bool ok = !text.empty() && text.size() <= limits::path_identifier_max;
  for (char c : text) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '_';
    if (!allowed) ok = false;
  }
  if (!ok) throw InvalidIdentifier(what, text);
  return text;
}

}  // namespace engine
