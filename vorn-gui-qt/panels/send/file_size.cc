#include "vorn-gui-qt/panels/send/file_size.hh"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace vorn {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool canceled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

bool sendable_kind(mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode); }

void refuse(FolderWalk& walk, const QByteArray& shown) {
  if (walk.refused.size() < FolderWalk::max_named) walk.refused.append(shown);
  ++walk.refused_count;
}

// What a link inside a folder leads to may be sent with it (a file, a
// folder, nothing at all); a pipe, socket or device may not.
bool link_sendable(const QByteArray& link) {
  struct stat target;
  if (::stat(link.constData(), &target) != 0) return true;
  return sendable_kind(target.st_mode);
}

}  // namespace

FolderWalk walk_folder(const QByteArray& path, const std::atomic<bool>* cancel) {
  FolderWalk walk;
  struct stat info;
  if (path.isEmpty() || ::stat(path.constData(), &info) != 0) return walk;
  if (!S_ISDIR(info.st_mode)) {
    walk.size = static_cast<std::int64_t>(info.st_size);
    return walk;
  }
  // The names shown start with the folder's own name.
  QByteArray top = path;
  while (top.size() > 1 && top.endsWith('/')) top.chop(1);
  const int shown_from = static_cast<int>(top.lastIndexOf('/')) + 1;

  // A walk with a list of folders still to read, so that deep trees need
  // neither deep recursion nor many open folders.
  std::vector<QByteArray> folders{top};
  while (!folders.empty()) {
    if (canceled(cancel)) {
      walk.complete = false;
      break;
    }
    QByteArray folder = std::move(folders.back());
    folders.pop_back();
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.constData()));
    if (!dir) {
      refuse(walk, folder.mid(shown_from));
      continue;
    }
    if (!folder.endsWith('/')) folder.append('/');
    while (const dirent* entry = ::readdir(dir.get())) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      QByteArray child = folder + QByteArray(entry->d_name);
      struct stat child_info;
      if (::lstat(child.constData(), &child_info) != 0) continue;
      if (S_ISLNK(child_info.st_mode)) {
        if (!link_sendable(child)) refuse(walk, child.mid(shown_from));
      } else if (S_ISDIR(child_info.st_mode)) {
        folders.push_back(std::move(child));
      } else if (S_ISREG(child_info.st_mode)) {
        walk.size += static_cast<std::int64_t>(child_info.st_size);
      } else {
        refuse(walk, child.mid(shown_from));
      }
      if (canceled(cancel)) break;
    }
  }
  return walk;
}

std::int64_t total_size(const QByteArray& path, const std::atomic<bool>* cancel) {
  return walk_folder(path, cancel).size;
}

}  // namespace vorn
