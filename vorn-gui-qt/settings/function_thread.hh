#pragma once
// settings/: the settings; the pages' worker thread, refusals, the area picker, texts.
//
// A one-shot worker thread for a blocking engine call.
#include <functional>

#include <QThread>

namespace vorn {

/// FunctionThread is a thread that runs one job, reports the job's status
/// through `job_finished` and deletes itself afterwards. The settings pages
/// run their blocking engine calls on it so the window stays responsive.
///
/// Its parent is the model hub, not the page that starts it: closing the
/// settings window while a job runs neither aborts the job nor loses its
/// result, and the hub waits for its workers before the engine goes. The
/// job must touch no widget; receivers of `job_finished` on the interface
/// thread get it queued, and a receiver destroyed meanwhile simply misses
/// it.
///
///     auto* worker = FunctionThread::launch(hub, [engine, name] {
///       return engine::api::update_peer_component(engine, name);
///     });
///     QObject::connect(worker, &FunctionThread::job_finished, page, &Page::renamed);
///
/// Created, connected and started on the interface thread; signals
/// connected right after `launch` are in time, since the job's end is
/// reported from the interface thread's event loop.
class FunctionThread : public QThread {
  Q_OBJECT

 public:
  /// The job returns the engine's status.
  using Job = std::function<int()>;

  /// A thread for `job` (not empty) with `parent`; not started.
  FunctionThread(QObject* parent, Job job);
  /// Waits for a running job: the thread never goes while its job runs.
  ~FunctionThread() override;

  /// Makes a thread for `job` with `parent`, which deletes itself when the
  /// job has ended, and starts it.
  static FunctionThread* launch(QObject* parent, Job job);

 Q_SIGNALS:
  /// The job ended with `status` (the failure status when it threw).
  /// Emitted on the thread the object lives on (the interface thread),
  /// once its event loop runs after the job's end.
  void job_finished(int status);

 protected:
  void run() override;

 private:
  Job job;
};

}  // namespace vorn
