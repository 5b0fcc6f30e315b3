#pragma once
// The end of an engine whose hub's work outlived the hub's wait for it.
#include <memory>
#include <vector>

#include <QDeadlineTimer>
#include <QFuture>

namespace engine {
class Engine;
}

class QThread;

namespace vorn {

class AvatarFetches;

/// EngineRetirement ends an engine on a thread of its own once the work
/// that still uses it has ended: the hub waits for its work only within a
/// bound as it goes, and hands over what is left, so that neither the
/// interface thread waits on it nor the engine goes before it. There is one
/// engine at a time, so one retirement at a time for the process; the next
/// hub waits for it, within a bound, before it makes its engine.
///
///     EngineRetirement::Leftovers left{engine, tasks.take(), std::move(avatars), workers};
///     EngineRetirement::start(std::move(left));
///     EngineRetirement::wait(QDeadlineTimer(2000));  // true: no engine is ending
class EngineRetirement {
 public:
  /// What still uses the engine; the retirement owns all of it.
  struct Leftovers {
    engine::Engine* engine = nullptr;
    std::vector<QFuture<void>> tasks;
    std::unique_ptr<AvatarFetches> avatars;
    /// Worker threads with no parent and no deletion of their own.
    std::vector<QThread*> workers;
  };

  /// Waits for the leftovers' work, then destroys their objects and the
  /// engine, on a thread of its own. Interface thread.
  static void start(Leftovers leftovers);
  /// Waits until no retirement runs, at most until `deadline`; true when
  /// none runs. Any thread.
  static bool wait(QDeadlineTimer deadline);
};

}  // namespace vorn
