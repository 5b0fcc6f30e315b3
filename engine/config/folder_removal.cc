#include "engine/config/folder_removal.hh"

#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "engine/config/private_files.hh"
#include "sched/core/background.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/path.hh"

VIMO_LOG_COMPONENT("engine.FolderRemoval");

namespace bfs = boost::filesystem;

namespace engine {

void remove_tree(const bfs::path& folder) {
  try {
    // Read-only copies are made writable first, so that their folders can
    // be emptied.
    vimo::fs::make_writable(folder);
  } catch (const std::exception& e) {
    VIMO_WARNING("%s", e.what());
  }
  boost::system::error_code error;
  bfs::remove_all(folder, error);
  if (error)
    VIMO_WARNING("cannot remove %s: %s", folder.string(), error.message());
  else
    VIMO_LOG(2, "removed %s", folder.string());
}

void remove_aside(const bfs::path& folder, const bfs::path& aside) {
  bfs::path target = folder;
  try {
    make_private_directories(aside);
    bfs::path moved = aside / folder.filename();
    for (int n = 1; bfs::exists(bfs::symlink_status(moved)); ++n)
      moved = aside / (folder.filename().string() + "." + std::to_string(n));
    bfs::rename(folder, moved);
    target = moved;
  } catch (const std::exception& e) {
    VIMO_WARNING("%s stays where it is for its removal: %s", folder.string(), e.what());
  }
  sched::background([target] { remove_tree(target); });
}

void clear_aside(const bfs::path& aside) {
  boost::system::error_code error;
  if (!bfs::is_directory(aside, error)) return;
  std::vector<bfs::path> left;
  for (bfs::directory_iterator it(aside, error), end; !error && it != end; it.increment(error))
    left.push_back(it->path());
  if (left.empty()) return;
  VIMO_LOG(2, "%s removals cut short left folders in %s", left.size(), aside.string());
  sched::background([left] {
    for (const bfs::path& folder : left) remove_tree(folder);
  });
}

}  // namespace engine
