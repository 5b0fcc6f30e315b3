#pragma once
// Guards that hook the process's signals for the application's run.

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/system/error_code.hpp>

namespace engine {

/// The printable name of a signal number: "SIGINT", ... for the signals the
/// guards take, "signal <n>" for others.
std::string signal_name(int number);

/// SignalGuard installs a reaction to a list of signals and takes it back.
class SignalGuard {
 public:
  virtual ~SignalGuard();
  /// Installs the reaction for every signal of the list.
  virtual void install(const std::vector<int>& signals) = 0;
  /// Takes the reaction back.
  virtual void restore() = 0;
};

/// HandlerSignalGuard installs one C-level handler for its signals and
/// remembers the handlers it displaced. The handler stays installed after
/// each delivery (it is not reset to the default). Failures are logged,
/// never raised.
class HandlerSignalGuard : public SignalGuard {
 public:
  using Handler = void (*)(int);

  explicit HandlerSignalGuard(Handler handler);
  /// Does not restore by itself: call `restore` first.
  ~HandlerSignalGuard() override;

  /// Installs the handler for each signal in order; warns when a signal had
  /// a handler of someone else, which is replaced.
  void install(const std::vector<int>& signals) override;
  /// Puts back the displaced handlers; a handler that someone installed in
  /// the meantime is left in place, with a warning.
  void restore() override;

 private:
  Handler _handler;
  std::vector<int> _signals;
  std::unordered_map<int, struct sigaction> _previous;
};

/// ServiceSignalGuard receives SIGINT and SIGTERM as completions on an I/O
/// service (the engine's thread): `callback` runs for each delivery, and
/// the guard keeps listening after each one. Other signals are refused.
class ServiceSignalGuard : public SignalGuard {
 public:
  using Callback = std::function<void(const boost::system::error_code& error, int number)>;

  ServiceSignalGuard(boost::asio::io_context& io, Callback callback);
  /// Stops listening; a pending wait ends without calling `callback`.
  ~ServiceSignalGuard() override;

  /// Raises vimo::Error for a signal other than SIGINT and SIGTERM (before
  /// any is added), and the I/O library's error when one cannot be added.
  void install(const std::vector<int>& signals) override;
  /// Cancels the wait: `callback` runs once with the operation-aborted
  /// error. Raises the I/O library's error when the cancellation fails.
  void restore() override;

 private:
  void wait();

  boost::asio::signal_set _set;
  Callback _callback;
  std::shared_ptr<bool> _alive;
  bool _listening = false;
};

/// A HandlerSignalGuard installed for `signals`; releasing the last owner
/// restores the handlers and destroys the guard.
std::shared_ptr<SignalGuard> guard_signals_with_handler(HandlerSignalGuard::Handler handler,
                                                        const std::vector<int>& signals);
/// A ServiceSignalGuard on `io` installed for `signals`; releasing the last
/// owner restores and destroys it.
std::shared_ptr<SignalGuard> guard_signals_on_service(boost::asio::io_context& io,
                                                      ServiceSignalGuard::Callback callback,
                                                      const std::vector<int>& signals);

}  // namespace engine
