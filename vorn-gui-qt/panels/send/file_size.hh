#pragma once
// The byte size of a file or of everything below a folder, and what below
// a folder cannot be sent.
#include <atomic>
#include <cstdint>

#include <QByteArray>
#include <QList>

namespace vorn {

/// What a walk below a chosen folder found.
struct FolderWalk {
  /// The most paths `refused` names; `refused_count` counts them all.
  static constexpr int max_named = 5;
  /// The total size of the regular files, in bytes.
  std::int64_t size = 0;
  /// What cannot be sent, as paths starting with the folder's own name
  /// ("photos/pipe"): a pipe, socket or device, a link to one, a folder
  /// that cannot be read. At most `max_named` of them.
  QList<QByteArray> refused;
  int refused_count = 0;
  /// False when the walk was stopped before its end.
  bool complete = true;
};

/// Walks the file or folder at `path`: sizes every file below it (hidden
/// ones included) and names what cannot be sent. A link given as `path` is
/// followed; links found inside a folder are sent as links, so they are
/// neither counted nor walked, only refused when they lead to a pipe,
/// socket or device. A missing path is 0. When `cancel` turns true the walk
/// stops and returns what it found so far. Blocks: call it off the
/// interface thread for a folder.
FolderWalk walk_folder(const QByteArray& path, const std::atomic<bool>* cancel = nullptr);

/// The size part of `walk_folder`.
std::int64_t total_size(const QByteArray& path, const std::atomic<bool>* cancel = nullptr);

}  // namespace vorn
