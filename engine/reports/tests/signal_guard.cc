// Signal guards with real signals raised in the test process.

#include "engine/reports/signal_guard.hh"

#include <csignal>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>

#include "vimo/core/exception.hh"

using engine::HandlerSignalGuard;
using engine::ServiceSignalGuard;

namespace {

// Written inside a signal handler, hence the volatile sig_atomic_t. std::raise returns after the
// handler has run, so the tests can compare exact counts.
volatile std::sig_atomic_t delivered = 0;
void count_signal(int) { delivered = delivered + 1; }

volatile std::sig_atomic_t foreign = 0;
void foreign_handler(int) { foreign = foreign + 1; }

// Passing a null new action to sigaction queries the current one without changing it.
void (*current_handler(int number))(int) {
  struct sigaction action {};
  ::sigaction(number, nullptr, &action);
  return action.sa_handler;
}

/// Runs handlers of `io` until `done` holds (at most a bounded number).
template <class Done>
void run_until(boost::asio::io_context& io, Done done) {
  // run_one blocks until a handler is ready, and returns at once when the context has no work
  // left, so the bound of 100 ends the loop in that case.
  for (int i = 0; i < 100 && !done(); ++i) io.run_one();
}

}  // namespace

TEST(SignalGuard, NamesTheSignalsItTakes) {
  EXPECT_EQ(engine::signal_name(SIGINT), "SIGINT");
  EXPECT_EQ(engine::signal_name(SIGTERM), "SIGTERM");
  EXPECT_EQ(engine::signal_name(SIGABRT), "SIGABRT");
  // The number of SIGUSR1 differs between platforms, so the expected text is built from it.
  EXPECT_EQ(engine::signal_name(SIGUSR1), "signal " + std::to_string(SIGUSR1));
}

TEST(SignalGuard, HandlerStaysArmedAndIsTakenBack) {
  delivered = 0;
  {
    auto guard = engine::guard_signals_with_handler(&count_signal, {SIGUSR1, SIGUSR2});
    std::raise(SIGUSR1);
    std::raise(SIGUSR1);
    std::raise(SIGUSR2);
    EXPECT_EQ(delivered, 3) << "the handler is still there after a delivery";
  }
  // The shared pointer's deleter has restored both signals at the end of the block.
  EXPECT_EQ(current_handler(SIGUSR1), SIG_DFL);
  EXPECT_EQ(current_handler(SIGUSR2), SIG_DFL);
}

TEST(SignalGuard, AHandlerInstalledMeanwhileStays) {
  std::signal(SIGUSR1, &foreign_handler);
  HandlerSignalGuard guard(&count_signal);
  guard.install({SIGUSR1});
  EXPECT_EQ(current_handler(SIGUSR1), &count_signal);
  guard.restore();
  EXPECT_EQ(current_handler(SIGUSR1), &foreign_handler) << "the displaced handler is back";

  // Reuses the same guard after a restore, this time with a newer owner taking the signal before
  // the next one.
  guard.install({SIGUSR1});
  std::signal(SIGUSR1, SIG_IGN);
  guard.restore();
  EXPECT_EQ(current_handler(SIGUSR1), SIG_IGN) << "the newer owner keeps the signal";

  // SIGKILL cannot be caught, so sigaction fails. Install must only log that, and restore must
  // cope with a signal that has no stored action.
  HandlerSignalGuard invalid(&count_signal);
  invalid.install({SIGKILL});
  invalid.restore();
  std::signal(SIGUSR1, SIG_DFL);
}

TEST(SignalGuard, ServiceGuardDeliversEachSignalAndTheCancellation) {
  boost::asio::io_context io;
  std::vector<int> numbers;
  std::vector<boost::system::error_code> errors;
  ServiceSignalGuard guard(io, [&](const boost::system::error_code& error, int number) {
    errors.push_back(error);
    numbers.push_back(number);
  });
  // SIGTERM is valid and comes first, yet the list is refused as a whole.
  EXPECT_THROW(guard.install({SIGTERM, SIGUSR1}), vimo::Error);
  guard.install({SIGTERM, SIGINT});
  // Raised before the context runs: the pending wait picks it up once run_until starts.
  std::raise(SIGTERM);
  run_until(io, [&] { return numbers.size() == 1; });
  std::raise(SIGINT);
  run_until(io, [&] { return numbers.size() == 2; });
  EXPECT_EQ(numbers, (std::vector<int>{SIGTERM, SIGINT}));
  // Cancelling only queues the aborted completion; the callback sees it when the context runs
  // next, as the third entry.
  guard.restore();
  run_until(io, [&] { return numbers.size() == 3; });
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[2], boost::asio::error::operation_aborted);
  // The context stops when it runs out of work, and without a restart poll would return at once
  // and prove nothing.
  io.restart();
  io.poll();
  EXPECT_EQ(errors.size(), 3u) << "no wait after the cancellation";
}

TEST(SignalGuard, DestroyingTheServiceGuardCallsNothing) {
  boost::asio::io_context io;
  int calls = 0;
  {
    ServiceSignalGuard guard(io, [&](const boost::system::error_code&, int) { ++calls; });
    guard.install({SIGINT});
  }
  // Runs the aborted completion left by the destructor; it finds the guard gone and must return
  // before the callback.
  io.poll();
  EXPECT_EQ(calls, 0);
}
