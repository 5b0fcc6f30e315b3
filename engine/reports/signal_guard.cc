/*
 * Hooks signals in two ways: through a C handler set with sigaction, or through waits on an I/O
 * context. The handler variant stores each displaced action at install and swaps it back at
 * restore. The I/O variant keeps one wait pending and starts the next after each callback, with a
 * shared flag telling late completions whether the guard still exists. The two factory functions
 * tie restore and destruction to the last shared owner.
 */
#include "engine/reports/signal_guard.hh"

#include <cerrno>
#include <cstring>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"

VIMO_LOG_COMPONENT("engine.SignalGuard");

namespace engine {

namespace {

struct NamedSignal {
  int number;
  const char* name;
};

constexpr NamedSignal signal_names[] = {
    {SIGINT, "SIGINT"},   {SIGILL, "SIGILL"},   {SIGFPE, "SIGFPE"},
    {SIGSEGV, "SIGSEGV"}, {SIGTERM, "SIGTERM"}, {SIGABRT, "SIGABRT"},
};

// The flag is tested first because sa_handler holds a meaningful value only without SA_SIGINFO;
// with it, the action belongs to a three-argument handler.
bool default_or_ignored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) &&
         (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN);
}

bool is_handler(const struct sigaction& action, HandlerSignalGuard::Handler handler) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == handler;
}

}  // namespace

std::string signal_name(int number) {
  for (const NamedSignal& known : signal_names)
    if (known.number == number) return known.name;
  return vimo::format_string("signal %s", number);
}

SignalGuard::~SignalGuard() = default;

HandlerSignalGuard::HandlerSignalGuard(Handler handler) : _handler(handler) {}

HandlerSignalGuard::~HandlerSignalGuard() = default;

void HandlerSignalGuard::install(const std::vector<int>& signals) {
  this->_signals = signals;
  for (int number : signals) {
    VIMO_LOG(3, "installing the handler of %s (%s)", signal_name(number), number);
    struct sigaction action {};
    action.sa_handler = this->_handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESETHAND: the handler stays for the next delivery.
    action.sa_flags = SA_RESTART;
    struct sigaction previous {};
    if (::sigaction(number, &action, &previous) != 0) {
      VIMO_WARNING("cannot install the handler of %s (%s): %s", signal_name(number), number,
                   std::strerror(errno));
      // The signal stays in _signals without a stored action, so restore reports it and leaves it
      // untouched.
      continue;
    }
    if (!default_or_ignored(previous) && !is_handler(previous, this->_handler))
      VIMO_WARNING("replacing another handler of %s (%s)", signal_name(number), number);
    this->_previous[number] = previous;
  }
}

void HandlerSignalGuard::restore() {
  for (int number : this->_signals) {
    // Runs at the end of the iteration, also after a continue, so no stored action outlives its
    // restore attempt. The iterator below is no longer used by then.
    vimo::SafeFinally forget([this, number] { this->_previous.erase(number); });
    VIMO_LOG(3, "restoring the handler of %s (%s)", signal_name(number), number);
    auto const previous = this->_previous.find(number);
    if (previous == this->_previous.end()) {
      VIMO_WARNING("%s (%s) was not installed, leaving it alone", signal_name(number), number);
      continue;
    }
    struct sigaction displaced {};
    // One call puts the old action back and reports what was installed until now. If that was not
    // this guard's handler, someone replaced it after install, and the reported action is put back
    // again.
    if (::sigaction(number, &previous->second, &displaced) != 0) {
      VIMO_WARNING("cannot restore the handler of %s (%s): %s", signal_name(number), number,
                   std::strerror(errno));
      continue;
    }
    if (!is_handler(displaced, this->_handler)) {
      VIMO_WARNING("%s (%s) was taken over meanwhile, leaving the new handler", signal_name(number),
                   number);
      ::sigaction(number, &displaced, nullptr);
    }
  }
  // With the list empty, a second restore does nothing, and the guard can be installed anew.
  this->_signals.clear();
}

ServiceSignalGuard::ServiceSignalGuard(boost::asio::io_context& io, Callback callback)
    : _set(io), _callback(std::move(callback)), _alive(std::make_shared<bool>(true)) {}

ServiceSignalGuard::~ServiceSignalGuard() {
  *this->_alive = false;
  // The error_code overload keeps the destructor from throwing.
  boost::system::error_code ignored;
  this->_set.clear(ignored);
}

void ServiceSignalGuard::install(const std::vector<int>& signals) {
  VIMO_LOG_SCOPE(2, "listening for signals on the I/O service");
  // Checks the whole list before adding anything, so a refused list leaves the set unchanged.
  for (int number : signals)
    if (number != SIGINT && number != SIGTERM)
      throw vimo::Error(vimo::format_string("%s (%s) cannot be received on the I/O service",
                                            signal_name(number), number));
  for (int number : signals) {
    VIMO_LOG(3, "adding %s (%s)", signal_name(number), number);
    this->_set.add(number);
  }
  VIMO_LOG_SCOPE(3, "waiting for a signal");
  this->_listening = true;
  this->wait();
}

void ServiceSignalGuard::wait() {
  // The completion may run after the guard is gone, so it holds a weak reference to the flag and
  // touches no member before checking it.
  std::weak_ptr<bool> alive = this->_alive;
  this->_set.async_wait([this, alive](const boost::system::error_code& error, int number) {
    auto const living = alive.lock();
    if (!living || !*living) return;
    VIMO_LOG(2, "received %s (%s): %s", signal_name(number), number, error.message());
    // An error, such as the abort after restore, ends the chain of waits.
    bool const again = !error && this->_listening;
    this->_callback(error, number);
    // The callback may have destroyed the guard.
    auto const still = alive.lock();
    // The living pointer above keeps the flag itself alive, so destruction shows as a false value,
    // which must be tested before _listening is read. The callback may also have called restore,
    // hence the second look at _listening. A signal that arrives before the new wait is queued by
    // the signal_set, not lost.
    if (again && still && *still && this->_listening) this->wait();
  });
}

void ServiceSignalGuard::restore() {
  VIMO_LOG_SCOPE(2, "no longer listening for signals");
  this->_listening = false;
  boost::system::error_code error;
  this->_set.cancel(error);
  if (error) throw boost::system::system_error(error);
}

std::shared_ptr<SignalGuard> guard_signals_with_handler(HandlerSignalGuard::Handler handler,
                                                        const std::vector<int>& signals) {
  // The guard's destructor does not restore, so the deleter has to. It also runs when install
  // throws.
  std::shared_ptr<SignalGuard> guard(new HandlerSignalGuard(handler), [](SignalGuard* owned) {
    owned->restore();
    delete owned;
  });
  guard->install(signals);
  return guard;
}

std::shared_ptr<SignalGuard> guard_signals_on_service(boost::asio::io_context& io,
                                                      ServiceSignalGuard::Callback callback,
                                                      const std::vector<int>& signals) {
  std::shared_ptr<SignalGuard> guard(
      new ServiceSignalGuard(io, std::move(callback)), [](SignalGuard* owned) {
        // An exception leaving a shared_ptr deleter would end the process, so a failed
        // cancellation is logged and the guard is still deleted.
        try {
          owned->restore();
        } catch (const boost::system::system_error& error) {
          VIMO_WARNING("cannot stop listening for signals: %s", error.what());
        }
        // Deletion follows the cancellation directly, so with a single thread running the I/O
        // context the aborted completion finds the flag false and the callback is not called.
        delete owned;
      });
  guard->install(signals);
  return guard;
}

}  // namespace engine
