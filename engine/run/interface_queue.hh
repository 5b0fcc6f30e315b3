#pragma once
// What one engine keeps for the interface that drives it: the events that
// wait for the interface's poll, the interface's signal connections and the
// interface's actions under way on the engine thread.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "engine/reports/notification_queue.hh"
#include "sched/sync/counter.hh"

namespace sched {
class Thread;
}

namespace engine {

/// InterfaceQueue is an engine's queue of events that wait for the
/// interface's poll, each with the function that handles it. It belongs to
/// its engine and goes with it: nothing queued by one engine, not even by
/// its teardown, reaches the poll of the next one.
///
///     if (queue.put(handler, event) == InterfaceQueue::Put::first) wake();
///     while (queue.run_one()) {}
class InterfaceQueue {
 public:
  using Handler = std::function<void(const Event&)>;
  enum class Put { first, more, dropped };

  /// At most `limit` events wait; more are dropped.
  explicit InterfaceQueue(std::size_t limit);
  InterfaceQueue(const InterfaceQueue&) = delete;
  InterfaceQueue& operator=(const InterfaceQueue&) = delete;

  /// Appends an event; `first` when the queue was empty before, `dropped`
  /// (with a warning) when it is full. Any thread.
  Put put(const Handler& handler, const Event& event);
  /// Takes the oldest event and runs its handler on the calling thread
  /// (outside the lock); false when none waited. The handler's exception
  /// reaches the caller, the event is gone either way.
  bool run_one();
  /// Drops every waiting event without running it; the count dropped.
  /// Any thread.
  std::size_t clear();

 private:
  const std::size_t limit_;
  std::mutex mutex_;  // guards events_
  std::deque<std::pair<Handler, Event>> events_;
};

/// InterfaceConnections are the interface's connections to one engine's
/// signals, kept until that engine goes.
class InterfaceConnections {
 public:
  InterfaceConnections() = default;
  InterfaceConnections(const InterfaceConnections&) = delete;
  InterfaceConnections& operator=(const InterfaceConnections&) = delete;

  /// Keeps a connection. Engine thread.
  void keep(boost::signals2::connection connection);
  /// Disconnects every kept connection. Engine thread, where they fire.
  void drop();
  /// Forgets the kept connections without touching them (after the engine
  /// thread ended). Any thread.
  void forget();

 private:
  std::mutex mutex_;  // guards kept_
  std::vector<boost::signals2::connection> kept_;
};

/// InterfaceActions are the interface's actions under way on one engine's
/// thread. A caller may stop waiting for one, which then goes on alone
/// with what it owns; being listed here, none outlives the State it works
/// on: the engine ends them all before the State goes. Engine thread only.
class InterfaceActions {
 public:
  /// Entry lists the coroutine `action` for the entry's life.
  class Entry {
   public:
    Entry(InterfaceActions& actions, sched::Thread& action);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    InterfaceActions& actions_;
    sched::Thread& action_;
    sched::Counter::Guard held_;
  };

  /// Lasting marks, for its life, an action that is never ended from
  /// outside (the sign-out): it finishes its own work, within its own
  /// limits, before the State goes.
  class Lasting {
   public:
    explicit Lasting(InterfaceActions& actions) : held_(actions.lasting_) {}

   private:
    sched::Counter::Guard held_;
  };

  InterfaceActions() = default;
  InterfaceActions(const InterfaceActions&) = delete;
  InterfaceActions& operator=(const InterfaceActions&) = delete;

  /// Terminates every listed action and waits until none is left, also
  /// those listed meanwhile (suspends).
  void end_all();
  /// Waits until no lasting action is left (suspends).
  void wait_lasting();
  std::size_t size() const { return running_.size(); }

 private:
  std::vector<sched::Thread*> running_;
  sched::Counter count_{"interface actions"};
  sched::Counter lasting_{"lasting interface actions"};
};

}  // namespace engine
