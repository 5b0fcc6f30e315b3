#include "vorn-gui-qt/panels/send/file_size.hh"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <vector>

namespace vorn {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool canceled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

}  // namespace

std::int64_t total_size(const QByteArray& path, const std::atomic<bool>* cancel) {
  struct stat info;
  if (path.isEmpty() || ::stat(path.constData(), &info) != 0) return 0;
  if (!S_ISDIR(info.st_mode)) return static_cast<std::int64_t>(info.st_size);

  // A walk with a list of folders still to read, so that deep trees need
  // neither deep recursion nor many open folders.
  std::int64_t total = 0;
  std::vector<QByteArray> folders{path};
  while (!folders.empty() && !canceled(cancel)) {
    QByteArray folder = std::move(folders.back());
    folders.pop_back();
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.constData()));
    if (!dir) continue;
    if (!folder.endsWith('/')) folder.append('/');
    while (const dirent* entry = ::readdir(dir.get())) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      QByteArray child = folder + QByteArray(entry->d_name);
      struct stat child_info;
      if (::lstat(child.constData(), &child_info) != 0) continue;
      if (S_ISLNK(child_info.st_mode)) continue;
      if (S_ISDIR(child_info.st_mode))
        folders.push_back(std::move(child));
      else
        total += static_cast<std::int64_t>(child_info.st_size);
      if (canceled(cancel)) break;
    }
  }
  return total;
}

}  // namespace vorn
