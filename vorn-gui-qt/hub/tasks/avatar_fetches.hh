#pragma once
// hub/tasks/: the hub's work on other threads: pool tasks and avatar reads.
//
// The reads of users' pictures from the engine, on a small pool of threads.
#include <cstdint>
#include <mutex>
#include <unordered_set>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QThreadPool>

namespace engine {
class Engine;
}

namespace vorn {

/// AvatarFetches reads users' pictures from the engine on a pool of at most
/// `threads` threads of its own, so that the interface thread never waits
/// for them and a list of many people starts no thread per person. A user
/// whose read waits already is not queued twice; a read asked for while
/// that user's read runs queues one more, so the newest picture is read.
///
///     AvatarFetches fetches(engine, 2);
///     QObject::connect(&fetches, &AvatarFetches::fetched, hub, &Hub::take);
///     fetches.fetch(user);
///     fetches.stop();  // before the engine goes
///
/// Created, used and stopped on the interface thread.
class AvatarFetches : public QObject {
  Q_OBJECT

 public:
  AvatarFetches(engine::Engine* engine, int threads, QObject* parent = nullptr);
  /// Stops.
  ~AvatarFetches() override;

  /// Queues a read of user `user`'s picture.
  void fetch(std::uint32_t user);
  /// Drops the reads that wait and waits for those that run, at most until
  /// `deadline`; later `fetch` calls do nothing. True when none runs any
  /// more: the engine may go afterwards. Any thread.
  bool stop(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
  /// Reads that wait for a thread (not those running).
  std::size_t waiting() const;

 Q_SIGNALS:
  /// A read ended: the picture's bytes, empty when the engine had none
  /// (yet). Emitted on a pool thread: receivers get it queued.
  void fetched(std::uint32_t user, const QByteArray& bytes);

 private:
  void read(std::uint32_t user);

  engine::Engine* const engine_;
  QThreadPool pool_;
  mutable std::mutex mutex_;  // guards queued_ and stopped_
  std::unordered_set<std::uint32_t> queued_;
  bool stopped_ = false;
};

}  // namespace vorn
