#pragma once
// hub/tasks/: the hub's work on other threads: pool tasks and avatar threads.
//
// The thread that reads one user's picture from the engine.
#include <cstdint>

#include <QByteArray>
#include <QThread>

namespace engine {
class Engine;
}

namespace vorn {

/// AvatarFetcher asks the engine for one user's picture on a thread of its
/// own, so that the interface thread never waits for it. The hub starts
/// it, takes `bytes` when it has finished, and waits for every fetcher that
/// still runs before the engine goes.
class AvatarFetcher : public QThread {
  Q_OBJECT

 public:
  AvatarFetcher(engine::Engine* engine, std::uint32_t user);
  ~AvatarFetcher() override;

  const std::uint32_t user;
  /// Written by the thread; read once it has finished. Empty when the
  /// engine had no picture (yet).
  QByteArray bytes;

 protected:
  void run() override;

 private:
  engine::Engine* const engine_;
};

}  // namespace vorn
