#include "engine/config/set_aside_files.hh"

namespace engine {

void SetAsideFiles::add(const SetAsideFile& file) {
  Listener listener;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.push_back(file);
    listener = listener_;
  }
  if (listener) listener(file);
}

std::vector<SetAsideFile> SetAsideFiles::all() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_;
}

std::vector<SetAsideFile> SetAsideFiles::listen(Listener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
  return files_;
}

}  // namespace engine
