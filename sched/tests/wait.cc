/*
 * Checks how a coroutine waits on one waitable or several, with time limits and with errors. In
 * most tests a second coroutine signals or raises while the first is suspended in wait_for() or
 * wait(). Several tests also look at the waiter lists, since a wait that ends early must withdraw
 * from the waitables it had joined.
 */
#include "sched/core/wait.hh"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "helpers.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/signal.hh"

namespace sched {
namespace {

TEST(Wait, NothingToWaitForReturnsAtOnce) {
  testing::run_coroutine([] {
    Barrier open;
    open.open();
    // An empty list is satisfied from the start, so the result is true and not a time-out.
    EXPECT_TRUE(wait_for(std::vector<Waitable*>{}, duration_seconds(1)));
    EXPECT_TRUE(wait_for(open, duration_seconds(1)));
  });
}

TEST(Wait, TimedWaitReturnsFalseAtItsLimitAndLeavesNothingRegistered) {
  testing::run_coroutine([] {
    Signal a, b;
    EXPECT_FALSE(wait_for(a, duration_milliseconds(5)));
    EXPECT_FALSE(wait_for({&a, &b}, duration_milliseconds(5)));
    EXPECT_TRUE(a.waiters().empty());
    EXPECT_TRUE(b.waiters().empty());
    // The expired timer of an earlier wait does not cut a later one short.
    new Thread(
        "signaller",
        [&] {
          sched::sleep(duration_milliseconds(20));
          a.signal();
        },
        true);
    EXPECT_TRUE(wait_for(a, duration_seconds(30)));
  });
}

// All-of: both waitables must wake the waiter; a time-out in between
// returns false; an error handed over first or second comes out.
TEST(Wait, AllOfWaitsForEveryWaitable) {
  struct Case {
    bool error_first;
    bool error_second;
  };
  for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    std::string result;
    int woken_between = 0;
    testing::run_coroutine([&] {
      Signal a("a"), b("b");
      new Thread(
          "producer",
          [&] {
            if (c.error_first) a.raise(std::make_exception_ptr(std::runtime_error("first")));
            a.signal();
            woken_between = 1;
            // Gives the waiter a turn between the two signals; if one signal were enough,
            // wait_for() could return before b is signalled.
            sched::yield();
            if (c.error_second) b.raise(std::make_exception_ptr(std::runtime_error("second")));
            b.signal();
          },
          true);
      try {
        EXPECT_TRUE(wait_for({&a, &b}));
        result = "ok";
      } catch (const std::runtime_error& e) {
        result = e.what();
      }
      EXPECT_EQ(1, woken_between);
    });
    const char* expected = c.error_first ? "first" : c.error_second ? "second" : "ok";
    EXPECT_EQ(expected, result);
  }
}

TEST(Wait, TimeoutBetweenTwoWakesReturnsFalse) {
  testing::run_coroutine([] {
    Signal a, b;
    new Thread(
        "one of two", [&] { a.signal(); }, true);
    EXPECT_FALSE(wait_for({&a, &b}, duration_milliseconds(10)));
    EXPECT_TRUE(b.waiters().empty());
  });
}

TEST(Wait, FinishedWaitableWithErrorAfterARegisteredOneWithdraws) {
  struct Failed : Waitable {
    // Returning false reports that there is nothing left to wait for, so the thread is not
    // registered here.
    bool _wait(Thread&) override { return false; }
  };
  testing::run_coroutine([] {
    Signal first;
    Failed failed;
    failed.raise(std::make_exception_ptr(std::runtime_error("already failed")));
    // The order in the list matters: `first` has already registered the waiter when `failed` turns
    // out to be finished, so the throw has to undo that registration.
    EXPECT_THROW(wait_for({&first, &failed}), std::runtime_error);
    EXPECT_TRUE(first.waiters().empty());
  });
}

TEST(Wait, RaiseAndInjectTakeEffectOnResumption) {
  std::string order;
  testing::run_coroutine([&] {
    Signal signal;
    // Taken here because inside the raiser current() would give the raiser itself.
    Thread* me = scheduler().current();
    new Thread(
        "raiser",
        [&] {
          me->inject([&] { order += "injected "; });
          me->raise(std::make_exception_ptr(std::runtime_error("first")));
          // Replaces the earlier error: the expected text ends in "raised", and "first" must not
          // show up.
          me->raise(std::make_exception_ptr(std::runtime_error("raised")));
          // Neither inject() nor raise() wakes the waiter. It stays frozen until the signal, then
          // runs the injected function before the exception surfaces.
          EXPECT_EQ(Thread::State::frozen, me->state());
          signal.signal();
        },
        true);
    try {
      signal.wait();
    } catch (const std::runtime_error& e) {
      order += e.what();
    }
  });
  EXPECT_EQ("injected raised", order);
}

TEST(Wait, WaitingOnACoroutineWaitsForItsEnd) {
  testing::run_coroutine([] {
    bool finished = false;
    // The worker writes to `finished` on this stack, so it has to end before the scope does; the
    // wait() below sees to that.
    Thread worker("worker", [&] {
      sched::sleep(duration_milliseconds(1));
      finished = true;
    });
    wait(worker);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(wait_for(worker, duration_seconds(1)));
  });
}

}  // namespace
}  // namespace sched
