#pragma once
// The engine's own files: written whole, readable by the user only.
#include <functional>
#include <iosfwd>
#include <string>

#include <boost/filesystem/path.hpp>

#include "engine/config/set_aside_files.hh"

namespace engine {

/// Creates `directory` and its missing parents, each new one with mode
/// 0700; existing directories keep their mode. Raises the path library's
/// error on failure, and when `directory` names something that is not a
/// directory.
void make_private_directories(const boost::filesystem::path& directory);

/// Replaces the file at `path` atomically with what `write` puts on the
/// stream: mode 0600, its directory made by make_private_directories. A
/// failure raises and leaves the old content in place.
void write_private_file(const boost::filesystem::path& path,
                        const std::function<void(std::ostream&)>& write);

/// The whole content of the file at `path`, read through the atomic file
/// (which first repairs an interrupted replacement). Raises vimo::Error
/// for a missing, unreadable or longer than `max` bytes file.
std::string read_private_file(const boost::filesystem::path& path, std::uint64_t max);

/// What read_or_set_aside does with a file that is there but cannot be read.
enum class Unreadable {
  /// Raises the read's error; a failed move aside raises too (the engine's
  /// own files, which it does not start without).
  raise,
  /// Moves it aside as well, and only logs a move that fails: nothing
  /// raises (a transfer's records, which it starts afresh without).
  set_aside,
};

/// Reads the engine's file at `path`, of at most `max` bytes, and hands its
/// whole content to `use`; true when `use` took it. False when nothing is
/// at `path`, and when what is there was moved aside whole (to a sibling
/// with the moved-aside suffix and a number when that is taken, logged as a
/// warning naming `what`, added to `record`): an entry that cannot hold such a
/// file (a folder, another kind of entry, a larger file), or content that
/// `use` refused by raising; for a file that cannot be read, as
/// `unreadable` says. This is the one place where the engine sets aside
/// what it cannot use.
bool read_or_set_aside(const boost::filesystem::path& path, std::uint64_t max,
                       const std::string& what, SetAsideFiles* record, Unreadable unreadable,
                       const std::function<void(const std::string&)>& use);

/// Moves the entry at `path` aside as read_or_set_aside does with one it
/// cannot use (`why` says what is wrong with it); nothing when there is
/// none, a failed move is logged.
void set_aside_file(const boost::filesystem::path& path, const std::string& why,
                    SetAsideFiles* record);

/// Refuses an identifier from the service or a peer that is to become a
/// path component: only ASCII letters, digits, '-' and '_', 1 to
/// limits::path_identifier_max characters. Raises InvalidIdentifier naming
/// `what`, and returns `text` otherwise.
const std::string& check_path_identifier(const std::string& what, const std::string& text);

}  // namespace engine
