#pragma once
// The byte size of a file or of everything below a folder.
#include <atomic>
#include <cstdint>

#include <QByteArray>

namespace vorn {

/// The total size in bytes of the file at `path`, or of every file below
/// the folder at `path` (hidden ones included). A link given as `path` is
/// followed; links found inside a folder are not. What cannot be read
/// counts 0; a missing path is 0. When `cancel` turns true the walk stops
/// and returns what it counted so far. Blocks: call it off the interface
/// thread for a folder.
std::int64_t total_size(const QByteArray& path, const std::atomic<bool>* cancel = nullptr);

}  // namespace vorn
