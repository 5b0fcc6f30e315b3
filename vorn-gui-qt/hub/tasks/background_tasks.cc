#include "vorn-gui-qt/hub/tasks/background_tasks.hh"

#include <algorithm>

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

void BackgroundTasks::forget_finished() {
  tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(),
                              [](const QFuture<void>& task) { return task.isFinished(); }),
               tasks_.end());
}

}  // namespace vorn
