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

/// Why the entry at `path` cannot hold one of the engine's files of at most
/// `max` bytes: it is a folder or another kind of entry, or it is larger.
/// Empty when it is a regular file within the limit or is missing; the
/// caller moves such an entry aside rather than refusing to start.
std::string unusable_file(const boost::filesystem::path& path, std::uint64_t max);

/// Moves the unusable file at `path` aside, to a sibling with the
/// moved-aside suffix (and a number when that name is taken), logs a
/// warning with `why` and adds it to `record` (when there is one). Returns
/// the new path. Raises when the move fails.
boost::filesystem::path move_aside(const boost::filesystem::path& path, const std::string& why,
                                   SetAsideFiles* record);

/// Moves an unreadable record that is started afresh aside when anything
/// stands at `path`, so that the fresh record's saves find the name free
/// and the old one is kept (in `record` too); a failed move is logged, not
/// raised.
void keep_unreadable_aside(const boost::filesystem::path& path, const std::string& why,
                           SetAsideFiles* record);

/// Refuses an identifier from the service or a peer that is to become a
/// path component: only ASCII letters, digits, '-' and '_', 1 to
/// limits::path_identifier_max characters. Raises InvalidIdentifier naming
/// `what`, and returns `text` otherwise.
const std::string& check_path_identifier(const std::string& what, const std::string& text);

}  // namespace engine
