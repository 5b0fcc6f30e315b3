/*
 * Starts coroutines in a Scope and checks that waiting covers its members, that the first error
 * stops the others and reaches the waiter, and that destroying the scope terminates members and
 * waits for their end. Members often block on a Signal nobody sends, so termination is what ends
 * them. Counters and lists declared outside the scope record who ended and in what order.
 */
#include "sched/sync/scope.hh"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "helpers.hh"
#include "sched/core/wait.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/signal.hh"
#include "vimo/tests/log/capture_logger.hh"

namespace sched {
namespace {

TEST(Scope, EmptyScopeHasNothingToWaitFor) {
  testing::run_coroutine([] {
    Scope scope;
    // The limit turns a wait that would hang into a failed check.
    EXPECT_TRUE(wait_for(scope, duration_seconds(1)));
  });
}

TEST(Scope, WaitCoversCoroutinesStartedMeanwhile) {
  int finished = 0;
  testing::run_coroutine([&] {
    Scope scope;
    scope.run_background("first", [&] {
      // Lets the outer coroutine get into its wait first, so "second" joins a scope that is
      // already being waited for. "first" then ends while "second" sleeps, and the wait must last
      // until both have counted.
      sched::yield();
      scope.run_background("second", [&] {
        sched::sleep(duration_milliseconds(1));
        ++finished;
      });
      ++finished;
    });
    wait(scope);
    EXPECT_EQ(2, finished);
  });
}

// The first failure terminates the siblings (each runs its clean-up) and
// reaches the waiter now and later; a second failure is only logged.
TEST(Scope, FirstErrorPropagatesAfterEverySiblingCleanedUp) {
  std::vector<std::string> cleanups;
  testing::run_coroutine([&] {
    Scope scope;
    Signal never;
    for (const char* name : {"sibling 1", "sibling 2"})
      scope.run_background(name, [&, name] {
        // Records the name during unwinding, so both names must be there by the time the wait
        // below has thrown.
        struct Cleanup {
          std::vector<std::string>& log;
          const char* name;
          ~Cleanup() { log.push_back(name); }
        } cleanup{cleanups, name};
        never.wait();
      });
    scope.run_background("second failure", [&] {
      try {
        never.wait();
      } catch (const Terminate&) {
        throw std::runtime_error("second");
      }
    });
    scope.run_background("failure", [] {
      sched::yield();
      throw std::runtime_error("first");
    });
    try {
      wait(scope);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ("first", e.what());
    }
    EXPECT_EQ(2u, cleanups.size());
    EXPECT_THROW(wait(scope), std::runtime_error);
  });
}

TEST(Scope, MemberCallingTerminateNowSurvivesAndStays) {
  testing::run_coroutine([] {
    Scope scope;
    Signal never;
    Thread* survivor = nullptr;
    scope.run_background("victim", [&] { never.wait(); });
    // The coroutine reads survivor by reference, since the pointer is assigned only after
    // run_background returns; the body uses it later, once it runs.
    survivor = scope.run_background("survivor", [&] {
      testing::let_others_run();
      // The caller is itself a member: the call must end and remove the victim but spare the
      // coroutine it runs in, leaving one entry.
      scope.terminate_now();
      EXPECT_EQ(1u, scope.threads().size());
      EXPECT_EQ(survivor, scope.threads().front());
    });
    wait(scope);
  });
}

TEST(Scope, RunBackgroundSweepsFinishedCoroutines) {
  testing::run_coroutine([] {
    Scope scope;
    scope.run_background("quick", [] {});
    wait(scope);
    // A finished member stays listed until the next start: the one entry here is "quick", and
    // after the next start it is "next".
    EXPECT_EQ(1u, scope.threads().size());
    Thread* next = scope.run_background("next", [] {});
    EXPECT_EQ(1u, scope.threads().size());
    EXPECT_EQ(next, scope.threads().front());
  });
}

// Terminating a scope waits for coroutines its members start while they
// are being terminated.
TEST(Scope, DestructionWaitsForCoroutinesStartedWhileTerminating) {
  int late_ended = 0;
  testing::run_coroutine([&] {
    Signal never;
    {
      Scope scope;
      scope.run_background("spawner", [&] {
        try {
          never.wait();
        } catch (const Terminate&) {
          Thread* late = scope.run_background("late", [] { sched::sleep(duration_hours(1)); });
          // Counts on release and not in the body, so that it also works if "late" is terminated
          // before its first step. Its one-hour sleep means the test ends soon only if "late" is
          // terminated too.
          late->signal_released().connect([&] { ++late_ended; });
          throw;
        }
      });
      // The spawner must be inside its try block before the scope is destroyed; terminated
      // earlier, it would never start "late".
      testing::let_others_run();
    }
    EXPECT_EQ(1, late_ended);
  });
}

TEST(Scope, CoroutinesTerminatedBeforeTheyRanStillReleaseTheWaiter) {
  testing::run_coroutine([] {
    Scope scope;
    Thread* t = scope.run_background("never ran", [] { ADD_FAILURE(); });
    // The coroutine has not had a turn yet, so its body, which would report a failure, must never
    // run.
    t->terminate();
    EXPECT_TRUE(wait_for(scope, duration_seconds(1)));
  });
}

// A coroutine terminated while its scope's destructor waits for a member
// that takes a while to end keeps waiting without being terminated over and
// over, and ends at its next suspension once the member has ended.
TEST(Scope, DestructionTerminatedMeanwhileWaitsQuietlyAndEnds) {
  // Installed before any coroutine starts, so that the check at the end sees the errors logged
  // throughout the test.
  vimo::log::testing::InstalledCapture capture;
  std::vector<std::string> ended;
  bool went_past_its_wait = false;
  testing::run_coroutine([&] {
    Signal never;
    Barrier release;
    Thread owner("owner", [&] {
      {
        Scope scope;
        scope.run_background("slow to end", [&] {
          try {
            never.wait();
          } catch (const Terminate&) {
            // Keeps the member in its clean-up until the barrier opens, which holds the owner in
            // the scope's destructor for as long as the test needs.
            release.wait();
            ended.push_back("member");
            throw;
          }
        });
        testing::let_others_run();
      }
      ended.push_back("scope");
      // The owner's termination is still pending after the destructor and takes effect at this
      // suspension, so "scope" is recorded but the flag below stays false.
      never.wait();
      went_past_its_wait = true;
    });
    while (owner.state() != Thread::State::frozen) sched::yield();
    owner.terminate();
    // Gives repeated terminations several passes to show up in the log while the member is still
    // held.
    for (int i = 0; i < 20; ++i) sched::yield();
    EXPECT_FALSE(owner.done());
    release.open();
    sched::wait(owner);
  });
  EXPECT_EQ((std::vector<std::string>{"member", "scope"}), ended);
  EXPECT_FALSE(went_past_its_wait);
  for (const auto& record : capture.records())
    EXPECT_NE(vimo::log::error, record.type) << record.component << ": " << record.text;
}

}  // namespace
}  // namespace sched
