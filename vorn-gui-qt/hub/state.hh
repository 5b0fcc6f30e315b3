#pragma once
// The interface's model hub: the one object that owns the engine for the
// interface. This is the least hub the application needs to run (it makes
// and destroys the engine, polls it, signs in and hands codes on); the
// models, counters and events are the hub's own work.
#include <string>

#include <QFutureWatcher>
#include <QObject>
#include <QString>

namespace engine {
class Engine;
}

class QTimer;

namespace vorn {

/// State creates the engine when it is built and destroys it when it is
/// destroyed, after its background work has ended. Interface thread only.
class State : public QObject {
  Q_OBJECT

 public:
  /// Raises vimo::AssertError when the engine cannot be made.
  State();
  ~State() override;

  /// The handle every facade entry takes.
  engine::Engine* engine() const { return engine_; }

  /// Signs in on the thread pool; `log_in_finished` brings the status.
  void log_in(const std::string& email, const std::string& password);
  /// Queues a code of the command line for the service.
  void apply_command_line_code(const std::string& text, bool flag);

  int acceptable_count() const { return 0; }
  int running_count() const { return 0; }

 Q_SIGNALS:
  void log_in_finished(int status);
  /// The session ended on the service's side.
  void disconnected_with_notice(const QString& message);
  void acceptable_count_changed(int count);
  void running_count_changed(int count);

 public Q_SLOTS:
  void poll();

 private:
  engine::Engine* engine_ = nullptr;
  QFutureWatcher<int> log_in_watcher_;
  QTimer* poll_timer_;
};

}  // namespace vorn
