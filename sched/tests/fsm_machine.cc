/*
 * Builds small state machines and checks which transition each leaves a state by. `run` executes
 * the state's action in a coroutine of its own, and the way out is decided by a waitable, a
 * condition, the end of the action or an exception. A preemptive transition cuts the action short,
 * while others let it finish first. Errors from an action, a transition's action or a waited
 * object go to the catch transitions, and an action's error that none takes leaves `run`. Slots
 * that record the path are connected before `run`, which holds its caller until the machine ends.
 */
#include "sched/fsm/machine.hh"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sched/core/execution_context.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/signal.hh"
#include "sched/tests/helpers.hh"
#include "vimo/core/exception.hh"

namespace {

using sched::fsm::Machine;
using sched::fsm::State;
using sched::testing::run_coroutine;

struct Failure : vimo::Error {
  Failure() : vimo::Error("failure") {}
};
struct SpecialFailure : Failure {};
struct OtherFailure : vimo::Error {
  OtherFailure() : vimo::Error("other") {}
};

// Records the states entered and the transitions taken, by end state.
struct Trace {
  std::vector<std::string> entered;
  std::vector<std::string> taken;
  // The slots keep `this`, so the trace must stay in place while the machine runs. Call it before
  // `run`, or the entry into the start state is missed.
  void watch(Machine& m) {
    m.state_changed.connect([this](State& s) { entered.push_back(s.name); });
    m.transition_triggered.connect(
        [this](sched::fsm::Transition& t) { taken.push_back(t.end->name); });
  }
};

TEST(Machine, SingleStateRunsActionOnceAndSignalsExit) {
  run_coroutine([] {
    Machine m("single");
    int runs = 0;
    State& only = m.state_make("only", [&] { ++runs; });
    bool exited = false;
    sched::run_background("exit watcher", [&] {
      sched::wait(only.exited);
      exited = true;
    });
    // Lets the watcher reach its wait before the state is left; the call after `run` lets it wake
    // and set `exited`.
    sched::testing::let_others_run();
    m.run();
    sched::testing::let_others_run();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(exited);
    EXPECT_FALSE(m.running());
    EXPECT_EQ(m.current(), nullptr);
    // No call chose a start state, so the first one made serves.
    EXPECT_EQ(m.start(), &only);
  });
}

// The signal fires at the start of the action, while the 5 ms sleep still lies ahead. The
// transition is taken after the action has finished, ahead of `by_end` although that one was added
// first.
TEST(Machine, NonPreemptiveWaitableLetsActionFinishAndBeatsEndTransition) {
  run_coroutine([] {
    Machine m("waitable");
    sched::Signal go("go");
    bool finished = false;
    State& work = m.state_make("work", [&] {
      go.signal();
      sched::sleep(sched::duration_milliseconds(5));
      finished = true;
    });
    State& by_signal = m.state_make("by_signal", [] {});
    State& by_end = m.state_make("by_end", [] {});
    m.transition_add(work, by_end);
    m.transition_add(work, by_signal, {&go}, false);
    Trace trace;
    trace.watch(m);
    m.run();
    EXPECT_TRUE(finished);
    EXPECT_EQ(trace.taken, (std::vector<std::string>{"by_signal"}));
  });
}

// The action fires the signal that stops it and is terminated in the 30 s sleep, so `finished`
// stays false. Termination is no failure: `exception` stays null.
TEST(Machine, PreemptiveWaitableTerminatesAction) {
  run_coroutine([] {
    Machine m("preemptive");
    sched::Signal stop("stop");
    bool finished = false;
    State& work = m.state_make("work", [&] {
      stop.signal();
      sched::sleep(sched::duration_seconds(30));
      finished = true;
    });
    State& stopped = m.state_make("stopped", [] {});
    m.transition_add(work, stopped, {&stop}, true);
    Trace trace;
    trace.watch(m);
    m.run();
    EXPECT_FALSE(finished);
    EXPECT_EQ(trace.entered, (std::vector<std::string>{"work", "stopped"}));
    EXPECT_EQ(m.exception(), nullptr);
  });
}

// Nothing signals `never`, yet both conditions hold on entry, so the machine leaves at once. Of
// two that hold, the one added first wins.
TEST(Machine, FirstTriggeredTransitionIsTakenWithoutWatching) {
  run_coroutine([] {
    Machine m("triggered");
    sched::Signal never("never");
    bool action_ran = false;
    State& s = m.state_make("s", [&] { action_ran = true; });
    State& first = m.state_make("first", [] {});
    State& second = m.state_make("second", [] {});
    m.transition_add(s, first, {&never}, true, [] { return true; });
    m.transition_add(s, second, {&never}, true, [] { return true; });
    Trace trace;
    trace.watch(m);
    m.run();
    // Preempted before it got to run.
    EXPECT_FALSE(action_ran);
    EXPECT_EQ(trace.taken, (std::vector<std::string>{"first"}));
  });
}

TEST(Machine, CatchTransitionsByClassOrderAndFront) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    bool front_special;
    const char* expected;
  };
  // Catch transitions are asked in order: `failure`, then the catch-all `any`, with `special` put
  // ahead of both in the last case. A SpecialFailure thus ends in `failure` in the second case and
  // in `special` in the third.
  const Case cases[] = {
      // A rejecting filter is passed over for the catch-all after it.
      {"other class", [] { throw OtherFailure(); }, false, "any"},
      // A derived class matches the filter of its base.
      {"derived class", [] { throw SpecialFailure(); }, false, "failure"},
      // Added last but with `front`, it is asked first.
      {"front first", [] { throw SpecialFailure(); }, true, "special"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_coroutine([&] {
      Machine m("catch");
      State& work = m.state_make("work", c.fail);
      State& failure = m.state_make("failure", [] {});
      State& any = m.state_make("any", [] {});
      State& special = m.state_make("special", [] {});
      m.transition_add(work, failure).action = [] { FAIL() << "end transition taken"; };
      m.transition_add_catch<Failure>(work, failure, false);
      std::exception_ptr received;
      m.transition_add_catch(work, any).action_exception = [&](std::exception_ptr e) {
        received = e;
      };
      if (c.front_special) m.transition_add_catch<SpecialFailure>(work, special, true);
      Trace trace;
      trace.watch(m);
      m.run();
      EXPECT_EQ(trace.taken, (std::vector<std::string>{c.expected}));
      // `received` stays null when another transition is taken, and rethrowing a null
      // exception_ptr is undefined, so just the catch-all case looks at it.
      if (std::string(c.expected) == "any") {
        EXPECT_THROW(std::rethrow_exception(received), OtherFailure);
      }
    });
  }
}

TEST(Machine, UncaughtExceptionLeavesRunAndSecondRunStartsClean) {
  run_coroutine([] {
    Machine m("failing");
    bool fail = true;
    State& work = m.state_make("work", [&] {
      if (fail) throw Failure();
    });
    State& done = m.state_make("done", [] {});
    m.transition_add(work, done);
    EXPECT_THROW(m.run(), Failure);
    EXPECT_FALSE(m.running());
    // After a failure the machine still names the state it failed in and keeps the exception; the
    // next `run` starts from `work` again and clears it.
    EXPECT_EQ(m.current(), &work);
    EXPECT_NE(m.exception(), nullptr);

    fail = false;
    Trace trace;
    trace.watch(m);
    m.run();
    EXPECT_EQ(trace.taken, (std::vector<std::string>{"done"}));
    EXPECT_EQ(m.exception(), nullptr);
  });
}

TEST(Machine, ThrowingTransitionActionIsCaughtBySameState) {
  run_coroutine([] {
    Machine m("transition action");
    State& work = m.state_make("work", [] {});
    State& next = m.state_make("next", [] {});
    State& recover = m.state_make("recover", [] {});
    m.transition_add(work, next).action = [] { throw Failure(); };
    std::exception_ptr received;
    m.transition_add_catch<Failure>(work, recover, false).exception_action =
        [&](std::exception_ptr e) { received = e; };
    Trace trace;
    trace.watch(m);
    m.run();
    // The transition is announced before its action runs, so `next` counts as taken though the
    // throw keeps it from being entered. The error is then offered to the catch transitions of
    // `work`, the state being left.
    EXPECT_EQ(trace.taken, (std::vector<std::string>{"next", "recover"}));
    EXPECT_EQ(trace.entered, (std::vector<std::string>{"work", "recover"}));
    EXPECT_THROW(std::rethrow_exception(received), Failure);
  });
}

// A waitable that hands an error to whoever it wakes.
struct FailingSignal : sched::Signal {
  // The error has to be set before `signal`, which wakes the waiters that receive it.
  void fail() {
    _raise<OtherFailure>();
    signal();
  }
};

// The error goes to whoever waits on `broken`, which is the machine and not the action. It fails
// the state all the same and ends the action in its sleep, though the transition on `broken` is
// not preemptive.
TEST(Machine, WatcherErrorReachesCatchTransition) {
  run_coroutine([] {
    Machine m("watcher error");
    FailingSignal broken;
    bool finished = false;
    State& work = m.state_make("work", [&] {
      broken.fail();
      sched::sleep(sched::duration_seconds(30));
      finished = true;
    });
    State& never = m.state_make("never", [] {});
    State& recover = m.state_make("recover", [] {});
    m.transition_add(work, never, {&broken}, false);
    m.transition_add_catch<OtherFailure>(work, recover, false);
    Trace trace;
    trace.watch(m);
    m.run();
    EXPECT_FALSE(finished);
    EXPECT_EQ(trace.taken, (std::vector<std::string>{"recover"}));
  });
}

// The action ends at once, but the single transition's condition stays false, so `run` keeps
// waiting in `work`. The stopper terminates the runner after 5 ms; unwinding skips the line that
// sets `returned` and still leaves `running` false.
TEST(Machine, FalseConditionWaitsUntilTerminated) {
  sched::Scheduler scheduler;
  Machine m("stuck");
  State& work = m.state_make("work", [] {});
  State& next = m.state_make("next", [] {});
  m.transition_add(work, next, [] { return false; });
  bool returned = false;
  sched::Thread runner(
      scheduler, "runner",
      [&] {
        m.run();
        returned = true;
      },
      false);
  sched::Thread stopper(
      scheduler, "stopper",
      [&] {
        sched::sleep(sched::duration_milliseconds(5));
        EXPECT_TRUE(m.running());
        EXPECT_EQ(m.current(), &work);
        runner.terminate_now();
      },
      false);
  scheduler.run();
  EXPECT_FALSE(returned);
  EXPECT_FALSE(m.running());
}

// The coroutines of `scheduler` whose name holds `part`.
std::size_t coroutines_named(const sched::Scheduler& scheduler, const std::string& part) {
  std::ostringstream listing;
  scheduler.dump(listing);
  std::size_t found = 0;
  std::istringstream lines(listing.str());
  for (std::string line; std::getline(lines, line);)
    if (line.find(part) != std::string::npos) ++found;
  return found;
}

// Transitions on a barrier, opened or closed from outside the state's action
// or by the action itself: the first that holds is taken, a preemptive one
// ends the action at its next wait (after the code that changed the barrier
// went on), and no coroutine watches them meanwhile.
TEST(Machine, BarrierTransitionsTakenFromTheBarrierWithoutWatchers) {
  struct Case {
    const char* name;
    bool inverted;   // the transition waits for the barrier to close
    bool by_action;  // the action itself changes the barrier
    bool preemptive;
    bool action_ends;  // the action got past its long wait
  };
  // In the fourth case, for example, the action opens the gate, goes on to set `went_on`, and is
  // ended at its sleep, which leaves `finished` false.
  const Case cases[] = {
      {"opened from outside, preemptive", false, false, true, false},
      {"opened from outside, after the action", false, false, false, true},
      {"closed from outside, preemptive", true, false, true, false},
      {"opened by the action, preemptive", false, true, true, false},
      {"closed by the action, preemptive", true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sched::Scheduler scheduler;
    Machine m("gated");
    sched::Barrier gate("gate");
    // The inverted view lets waiters through while the gate is closed, so the gate has to start
    // open for the change to mean anything.
    if (c.inverted) gate.open();
    sched::Barrier other("other");
    bool went_on = false;
    bool finished = false;
    const auto change = [&] {
      if (c.inverted)
        gate.close();
      else
        gate.open();
    };
    State& work = m.state_make("work", [&] {
      if (c.by_action) {
        change();
        went_on = true;
      }
      // The short sleep is for the case where the action must finish; elsewhere 30 s leaves room
      // for it to be cut off.
      sched::sleep(sched::duration_milliseconds(c.action_ends ? 20 : 30'000));
      finished = true;
    });
    State& by_other = m.state_make("by_other", [] {});
    State& by_gate = m.state_make("by_gate", [] {});
    // `other` stays closed, so this earlier transition must be passed over for the one on the
    // gate.
    m.transition_add(work, by_other, {&other}, true, [&] { return other.opened(); });
    if (c.inverted)
      m.transition_add(work, by_gate, {&gate.inverted()}, c.preemptive,
                       [&] { return !gate.opened(); });
    else
      m.transition_add(work, by_gate, {&gate}, c.preemptive, [&] { return gate.opened(); });
    Trace trace;
    trace.watch(m);
    // A value the test does not expect, so the check below also fails if the driver did not get to
    // count.
    std::size_t watchers = 99;
    sched::Thread runner(
        scheduler, "runner", [&] { m.run(); }, false);
    sched::Thread driver(
        scheduler, "driver",
        [&] {
          // Gives the runner time to enter `work` and start its action, so that a watcher, if one
          // were made, would be in the listing.
          sched::testing::let_others_run();
          sched::testing::let_others_run();
          watchers = coroutines_named(scheduler, "transition(");
          if (!c.by_action) change();
          sched::wait(runner);
        },
        false);
    scheduler.run();
    EXPECT_EQ(watchers, 0u);
    EXPECT_EQ(trace.taken, (std::vector<std::string>{"by_gate"}));
    EXPECT_EQ(finished, c.action_ends);
    EXPECT_EQ(went_on, c.by_action);
    EXPECT_EQ(m.exception(), nullptr);
  }
}

// A state whose action ended and that waits for its transitions keeps no
// coroutine for that action: its stack is back with the scheduler.
TEST(Machine, AnEndedActionIsLetGoWhileItsStateWaits) {
  sched::Scheduler scheduler;
  auto* fibers = dynamic_cast<sched::FiberContextFactory*>(&scheduler.context_factory());
  ASSERT_NE(nullptr, fibers);
  Machine m("resting");
  sched::Barrier gate("gate");
  State& waiting = m.state_make("waiting", [] {});
  State& next = m.state_make("next", [] {});
  m.transition_add(waiting, next, {&gate}, false, [&] { return gate.opened(); });
  Trace trace;
  trace.watch(m);
  std::size_t returned = 99;
  sched::Thread runner(
      scheduler, "runner", [&] { m.run(); }, false);
  sched::Thread driver(
      scheduler, "driver",
      [&] {
        sched::wait(waiting.action_done);
        // The action being done does not yet mean its coroutine is gone, so it gets turns to be
        // released before the stacks are counted.
        sched::testing::let_others_run();
        // Nothing else has ended yet: the one stack back is the action's.
        returned = fibers->cached_stacks();
        gate.open();
        sched::wait(runner);
      },
      false);
  scheduler.run();
  EXPECT_EQ(returned, 1u);
  EXPECT_EQ(trace.taken, (std::vector<std::string>{"next"}));
}

// A barrier that hands its waiters an error as it opens fails the state
// through its catch transitions, as a watched waitable's error does.
TEST(Machine, BarrierErrorReachesCatchTransition) {
  run_coroutine([] {
    Machine m("barrier error");
    sched::Barrier broken("broken");
    bool finished = false;
    State& work = m.state_make("work", [&] {
      sched::sleep(sched::duration_seconds(30));
      finished = true;
    });
    State& never = m.state_make("never", [] {});
    State& recover = m.state_make("recover", [] {});
    m.transition_add(work, never, {&broken}, false, [&] { return broken.opened(); });
    m.transition_add_catch<OtherFailure>(work, recover, false);
    Trace trace;
    trace.watch(m);
    sched::run_background("breaker", [&] {
      sched::testing::let_others_run();
      // Raise before opening, since opening wakes the waiters that get the error. Opening also
      // makes the condition of the transition to `never` true, but the error goes first and leads
      // to `recover`.
      broken._raise<OtherFailure>();
      broken.open();
    });
    m.run();
    EXPECT_FALSE(finished);
    EXPECT_EQ(trace.taken, (std::vector<std::string>{"recover"}));
  });
}

}  // namespace
