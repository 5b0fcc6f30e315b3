#include "vorn-gui-qt/hub/tasks/background_tasks.hh"

#include <algorithm>
#include <utility>

#include <QThread>

namespace vorn {

BackgroundTasks::~BackgroundTasks() { cancel_and_wait(); }

bool BackgroundTasks::running() {
  forget_finished();
  return !tasks_.empty();
}

void BackgroundTasks::cancel_and_wait() {
  for (QFuture<void>& task : tasks_) task.cancel();
  // A canceled task that had not started reports finished without running
  // its function, so waiting never runs one here.
  for (QFuture<void>& task : tasks_) task.waitForFinished();
  tasks_.clear();
}

bool BackgroundTasks::cancel_and_wait(QDeadlineTimer deadline) {
  for (QFuture<void>& task : tasks_) task.cancel();
  // A future has no wait with a deadline: its end is looked at in short
  // steps, which only a teardown does.
  constexpr unsigned long step_ms = 2;
  while (running()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(step_ms);
  }
  return true;
}

std::vector<QFuture<void>> BackgroundTasks::take() { return std::exchange(tasks_, {}); }

void BackgroundTasks::forget_finished() {
  tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(),
                              [](const QFuture<void>& task) { return task.isFinished(); }),
               tasks_.end());
}

}  // namespace vorn
