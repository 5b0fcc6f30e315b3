#include "vorn-gui-qt/settings/function_thread.hh"

#include "engine/facade/status.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vorn.FunctionThread");

namespace vorn {

FunctionThread::FunctionThread(QObject* parent, Job job) : QThread(parent), job(std::move(job)) {
  VIMO_ASSERT_MSG(this->job != nullptr, "a worker thread needs a job");
}

FunctionThread::~FunctionThread() { wait(); }

FunctionThread* FunctionThread::launch(QObject* parent, Job job) {
  auto* thread = new FunctionThread(parent, std::move(job));
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->QThread::start(QThread::InheritPriority);
  return thread;
}

void FunctionThread::run() {
  int status = engine::api::status::failed;
  try {
    status = job();
  } catch (...) {
    VIMO_ERROR("a worker's job failed: %s", vimo::exception_string());
  }
  VIMO_LOG(3, "job ended with status %s", status);
  // Reported from the thread this object lives on, at its next turn of
  // the event loop: whoever launched it and connected right after is
  // connected by then, however fast the job was. Posted before the
  // thread's end, so before its deletion.
  QMetaObject::invokeMethod(
      this, [this, status] { Q_EMIT job_finished(status); }, Qt::QueuedConnection);
}

}  // namespace vorn
