#pragma once
// The hub's tasks on Qt's global thread pool, kept until they have ended.
#include <vector>

#include <QDeadlineTimer>
#include <QFuture>

namespace vorn {

/// BackgroundTasks keeps the futures of every task the hub started on the
/// thread pool, also those whose report a newer start superseded, so that
/// the hub can stop them all before the engine they use goes.
///
/// Interface thread only.
class BackgroundTasks {
 public:
  BackgroundTasks() = default;
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;
  /// Cancels and waits.
  ~BackgroundTasks();

  /// Keeps `task` (and forgets the ones that have finished).
  template <class T>
  void add(const QFuture<T>& task) {
    forget_finished();
    tasks_.push_back(QFuture<void>(task));
  }
  /// Whether a kept task has not finished yet.
  bool running();
  /// Cancels every task that has not started (it then never runs) and
  /// waits for the ones that run. Tasks started on another thread are not
  /// kept here.
  void cancel_and_wait();
  /// The same, waiting at most until `deadline`; true when none runs any
  /// more.
  bool cancel_and_wait(QDeadlineTimer deadline);
  /// The kept tasks, for whoever waits for them instead; none is kept
  /// afterwards.
  std::vector<QFuture<void>> take();

 private:
  void forget_finished();
  std::vector<QFuture<void>> tasks_;
};

}  // namespace vorn
