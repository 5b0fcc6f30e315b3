#pragma once
// The record of the engine's own files that were moved aside.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

/// SetAsideFile is one of the engine's files that could not be used and was
/// moved aside: where it stood, where it is kept now and why.
struct SetAsideFile {
  std::string path;
  std::string moved_to;
  std::string reason;
};

/// SetAsideFiles lists the files set aside since the engine started, in
/// order, and tells a listener of each new one. The configuration's
/// copies share one record, so what was set aside before the state (and the
/// engine's log) existed is still listed there. Any thread.
class SetAsideFiles {
 public:
  using Listener = std::function<void(const SetAsideFile&)>;

  /// Appends `file` and hands it to the listener, outside the record's lock.
  void add(const SetAsideFile& file);
  /// Every file set aside so far.
  std::vector<SetAsideFile> all() const;
  /// Installs `listener` for the files added from now on (an empty one
  /// removes it) and returns those added before.
  std::vector<SetAsideFile> listen(Listener listener);

 private:
  mutable std::mutex mutex_;
  std::vector<SetAsideFile> files_;
  Listener listener_;
};

}  // namespace engine
