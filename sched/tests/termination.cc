#include "sched/exceptions.hh"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "helpers.hh"
#include "sched/core/wait.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/signal.hh"

namespace sched {
namespace {

struct TerminationCase {
  const char* name;
  // Body of the victim; it records how far it got into `reached`.
  std::function<void(std::string& reached, Signal& never)> victim;
  // Passes the killer lets go by before it terminates the victim: none
  // leaves it unstarted, one has it admitted but not yet stepped.
  int yields;
  const char* expected_reached;
};

void catches_own_errors(const std::function<void()>& inner, std::string& reached) {
  try {
    inner();
  } catch (const vimo::Exception&) {
    reached += " caught-by-vimo-handler";
  }
}

void PrintTo(const TerminationCase& c, std::ostream* out) { *out << c.name; }

class Termination : public ::testing::TestWithParam<TerminationCase> {};

// Every victim ends; none is stopped by a handler of the system's own
// errors; its waiters see a normal end.
TEST_P(Termination, EndsTheCoroutineThroughOwnErrorHandlers) {
  const TerminationCase& c = GetParam();
  std::string reached;
  bool waiter_woke = false;
  Scheduler scheduler;
  Signal never("never");
  Thread* victim = nullptr;
  new Thread(
      scheduler, "killer",
      [&] {
        victim = new Thread(
            scheduler, "victim", [&] { c.victim(reached, never); }, false);
        new Thread(
            scheduler, "waiter",
            [&] {
              sched::wait(*victim);
              waiter_woke = true;
            },
            true);
        for (int i = 0; i < c.yields; ++i) sched::yield();
        victim->terminate_now();
        EXPECT_TRUE(victim->done());
      },
      true);
  scheduler.run();
  EXPECT_EQ(c.expected_reached, reached);
  EXPECT_TRUE(waiter_woke);
  delete victim;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Termination,
    ::testing::Values(
        TerminationCase{"not_started", [](std::string& reached, Signal&) { reached = "ran"; }, 0,
                        ""},
        TerminationCase{"admitted_not_stepped",
                        [](std::string& reached, Signal&) { reached = "ran"; }, 1, ""},
        TerminationCase{"frozen",
                        [](std::string& reached, Signal& never) {
                          reached = "waiting";
                          catches_own_errors([&] { never.wait(); }, reached);
                          reached += " after";
                        },
                        3, "waiting"},
        TerminationCase{"sleeping",
                        [](std::string& reached, Signal&) {
                          reached = "sleeping";
                          catches_own_errors([] { sched::sleep(duration_hours(1)); }, reached);
                          reached += " after";
                        },
                        3, "sleeping"},
        TerminationCase{"catches_and_waits_again",
                        [](std::string& reached, Signal& never) {
                          reached = "waiting";
                          try {
                            never.wait();
                          } catch (const Terminate&) {
                            reached += " caught";
                          }
                          catches_own_errors([&] { never.wait(); }, reached);
                          reached += " after";
                        },
                        3, "waiting caught"}),
    [](const ::testing::TestParamInfo<TerminationCase>& info) { return info.param.name; });

// An owner whose destructor ends its coroutine and is itself terminated
// meanwhile: nothing escapes the destructor, the coroutine it owns is
// gone when the destructor returns, and the owner then ends without
// running on.
TEST(Termination, AnOwnerTerminatedWhileItsDestructorEndsACoroutineEndsAfterIt) {
  struct Owner {
    std::unique_ptr<Thread> child;
    bool* ending;
    ~Owner() {
      *ending = true;
      end_uninterrupted([this] { child->terminate_now(); });
      EXPECT_TRUE(child->done());
    }
  };
  Scheduler scheduler;
  Barrier release("release");
  bool child_waits = false;
  bool ending = false;
  bool ran_on = false;
  Thread* owner = nullptr;
  new Thread(
      scheduler, "killer",
      [&] {
        owner = new Thread(
            scheduler, "owner",
            [&] {
              {
                Owner held{std::make_unique<Thread>(
                               scheduler, "child",
                               [&] {
                                 child_waits = true;
                                 // Its own end takes until the release.
                                 const auto termination =
                                     wait_uninterrupted([&] { sched::wait(release); });
                                 if (termination) std::rethrow_exception(termination);
                               },
                               false),
                           &ending};
                while (!child_waits) sched::yield();
              }
              sched::yield();
              ran_on = true;
            },
            false);
        while (!ending) sched::yield();
        sched::yield();
        owner->terminate();
        sched::yield();
        release.open();
        sched::wait(*owner);
      },
      true);
  scheduler.run();
  ASSERT_NE(nullptr, owner);
  EXPECT_TRUE(owner->done());
  EXPECT_FALSE(ran_on);
  delete owner;
}

TEST(Termination, SelfTerminationThrowsAtOnce) {
  std::string reached;
  testing::run_coroutine([&] {
    Thread* me = scheduler().current();
    try {
      me->terminate();
      reached = "went on";
    } catch (const vimo::Exception&) {
      reached = "caught by own handler";
    } catch (const Terminate& t) {
      reached = t.what();
    }
  });
  EXPECT_NE(std::string::npos, reached.find("test"));
}

TEST(Termination, SchedulerTerminateFromAnotherThreadEndsBlockedCoroutines) {
  Scheduler scheduler;
  Signal never;
  int ended = 0;
  for (int i = 0; i < 3; ++i)
    new Thread(
        scheduler, "blocked",
        [&] {
          struct Count {
            int& n;
            ~Count() { ++n; }
          } count{ended};
          never.wait();
        },
        true);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    scheduler.terminate();
  });
  scheduler.run();
  stopper.join();
  EXPECT_EQ(3, ended);
}

// A coroutine asks for the end and then waits with every other one: the
// request's wake may be taken by the pass's own poll, and the loop must not
// then block for a handler that never comes.
TEST(Termination, SchedulerTerminateFromACoroutineWhileEveryoneWaitsEndsTheLoop) {
  Scheduler scheduler;
  Signal never;
  int ended = 0;
  const auto waits = [&] {
    struct Count {
      int& n;
      ~Count() { ++n; }
    } count{ended};
    never.wait();
  };
  new Thread(scheduler, "blocked", waits, true);
  new Thread(
      scheduler, "asks for the end",
      [&] {
        scheduler.terminate();
        waits();
      },
      true);
  std::promise<void> loop_ended;
  std::future<void> loop_done = loop_ended.get_future();
  std::thread loop([&] {
    scheduler.run();
    loop_ended.set_value();
  });
  const bool ended_alone =
      loop_done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(ended_alone) << "the loop blocked after the request to end";
  // A second request from here wakes a loop that missed the first.
  if (!ended_alone) scheduler.terminate();
  loop.join();
  EXPECT_EQ(2, ended);
}

TEST(Termination, ErrorsOfTheScheduler) {
  Terminate terminate("worker");
  EXPECT_NE(std::string::npos, std::string(terminate.what()).find("worker"));
  try {
    throw Timeout(duration_milliseconds(1500));
  } catch (const vimo::Error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("00:00:01.500000"));
  }
  EXPECT_THROW(throw TimerError("timer failed"), vimo::Error);
  EXPECT_EQ(-2000000, duration_seconds(-2).count());
  EXPECT_EQ(3600000000LL, duration_hours(1).count());
  EXPECT_EQ(-60000000, duration_minutes(-1).count());
}

}  // namespace
}  // namespace sched
