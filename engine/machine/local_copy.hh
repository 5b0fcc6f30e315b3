#pragma once
// The copy of what a new send takes, made in the transaction's working
// folder before the transfer starts, so that the transfer no longer depends
// on the files at their chosen places.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>

namespace engine {
namespace machine {

/// The folder of the working folder that holds the copies.
constexpr const char* local_copy_folder = "copies";
/// The copy limit when the settings give none: sends of this size or more
/// are not copied.
constexpr std::int64_t local_copy_limit_default = 100000000;
/// Pool threads that copy a send's files at once, and the fewest bytes, or
/// files, that make another one worth starting: making many small files is
/// the kernel's work per file, which threads share even in one folder.
/// Each thread takes `local_copy_files_per_take` files of the list at a
/// time.
constexpr std::size_t local_copy_jobs = 8;
constexpr std::uint64_t local_copy_bytes_per_job = 2 * 1024 * 1024;
constexpr std::uint64_t local_copy_files_per_job = 256;
constexpr std::size_t local_copy_files_per_take = 16;

/// LocalCopySettings is whether sends are copied, and up to which size (0:
/// the default).
struct LocalCopySettings {
  bool enabled = false;
  std::int64_t limit = 0;
};

/// Whether `available` bytes hold a copy of `total` bytes with a tenth of it
/// to spare.
bool room_for_copy(std::uint64_t available, std::uint64_t total);

/// Copies every chosen path into `working`/copies, each under its last
/// component, folders with their whole tree (links are copied as links,
/// never followed; other kinds of files are not copied), and answers the
/// copies in the order of `paths`. Answers none, and leaves nothing behind,
/// when copies are switched off, `total` is not below the limit, the volume
/// lacks room, or any copy fails: the send then reads the chosen places.
/// Paths that already lie in the copies folder (a send resumed after its
/// copy was made) are answered as they are. Blocking file work: from a
/// coroutine, the files' bytes are copied by several pool threads while it
/// waits (suspends); never raises for the file system.
boost::optional<std::vector<std::string>> make_local_copy(const LocalCopySettings& settings,
                                                          const boost::filesystem::path& working,
                                                          const std::vector<std::string>& paths,
                                                          std::uint64_t total);

}  // namespace machine
}  // namespace engine
