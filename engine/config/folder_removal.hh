#pragma once
// Removing the engine's own folders of ended work, off the engine's thread.
#include <boost/filesystem/path.hpp>

namespace engine {

/// Removes `folder` and everything in it, read-only copies included; what
/// stays is logged as a warning. It blocks (a sender's copy of a big folder
/// takes seconds): for pool threads.
void remove_tree(const boost::filesystem::path& folder);

/// Moves `folder` into `aside` (made when missing, on the same disk) at once
/// and removes it there on a pool thread of the calling coroutine's
/// scheduler, which waits meanwhile while the engine's thread goes on. A
/// folder that cannot be moved is removed where it is. A removal of a moved
/// folder that is cut short (the process ended) leaves its rest in `aside`
/// for `clear_aside`, not a part of the folder where it was.
void remove_aside(const boost::filesystem::path& folder, const boost::filesystem::path& aside);

/// Removes what removals cut short left in `aside`, on a pool thread while
/// the calling coroutine waits.
void clear_aside(const boost::filesystem::path& aside);

}  // namespace engine
