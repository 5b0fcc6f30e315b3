#include "sched/core/execution_context.hh"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "helpers.hh"
#include "sched/core/wait.hh"
#include "sched/sync/signal.hh"

namespace sched {
namespace {

// Each coroutine keeps its own caught exception across switches: two of
// them park inside catch blocks while others throw and catch, then each
// rethrows with `throw;` and must get its own exception back.
TEST(ExceptionState, CoroutinesRethrowTheirOwnCaughtException) {
  std::vector<std::string> rethrown;
  std::vector<std::string> seen_while_parked;
  Scheduler scheduler;
  Signal resume("resume");
  for (const char* name : {"first", "second"}) {
    new Thread(
        scheduler, name,
        [&, name] {
          try {
            try {
              throw std::runtime_error(name);
            } catch (const std::exception&) {
              resume.wait();
              try {
                std::rethrow_exception(std::current_exception());
              } catch (const std::exception& e) {
                seen_while_parked.push_back(e.what());
              }
              throw;
            }
          } catch (const std::exception& e) {
            rethrown.push_back(e.what());
          }
        },
        true);
  }
  new Thread(
      scheduler, "noise",
      [&] {
        for (int i = 0; i < 3; ++i) {
          try {
            throw std::logic_error("noise");
          } catch (const std::exception&) {
            EXPECT_EQ(1, std::uncaught_exceptions() + 1);
            sched::yield();
          }
        }
        EXPECT_FALSE(std::current_exception());
        resume.signal();
      },
      true);
  scheduler.run();
  EXPECT_EQ((std::vector<std::string>{"first", "second"}), rethrown);
  EXPECT_EQ((std::vector<std::string>{"first", "second"}), seen_while_parked);
}

// A coroutine that waits while unwinding sees one uncaught exception;
// the others see none meanwhile.
TEST(ExceptionState, UncaughtCountStaysWithItsCoroutine) {
  struct WaitsInDestructor {
    Signal& signal;
    int& seen;
    ~WaitsInDestructor() {
      signal.wait();
      seen = std::uncaught_exceptions();
    }
  };
  int unwinding_seen = -1;
  int other_seen = -1;
  Scheduler scheduler;
  Signal signal;
  new Thread(
      scheduler, "unwinding",
      [&] {
        try {
          WaitsInDestructor waits{signal, unwinding_seen};
          throw std::runtime_error("boom");
        } catch (const std::exception&) {
        }
      },
      true);
  new Thread(
      scheduler, "other",
      [&] {
        sched::yield();
        other_seen = std::uncaught_exceptions();
        signal.signal();
      },
      true);
  scheduler.run();
  EXPECT_EQ(1, unwinding_seen);
  EXPECT_EQ(0, other_seen);
}

// The thread's own flow keeps its exception state around a run.
TEST(ExceptionState, RunInsideACatchBlockKeepsTheCallersException) {
  try {
    throw std::runtime_error("outer");
  } catch (const std::exception&) {
    testing::run_coroutine([] {
      EXPECT_FALSE(std::current_exception());
      try {
        throw std::logic_error("inner");
      } catch (...) {
        sched::yield();
      }
    });
    try {
      throw;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ("outer", e.what());
    }
  }
}

}  // namespace
}  // namespace sched
