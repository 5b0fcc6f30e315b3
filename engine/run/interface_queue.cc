#include "engine/run/interface_queue.hh"

#include <algorithm>

#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.interface_queue");

namespace engine {

InterfaceQueue::InterfaceQueue(std::size_t limit) : limit_(limit) {}

InterfaceQueue::Put InterfaceQueue::put(const Handler& handler, const Event& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (events_.size() >= limit_) {
    VIMO_WARNING("%s events wait for the interface: event %s dropped", events_.size(), event.slot);
    return Put::dropped;
  }
  const bool first = events_.empty();
  events_.emplace_back(handler, event);
  return first ? Put::first : Put::more;
}

bool InterfaceQueue::run_one() {
  std::pair<Handler, Event> next;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (events_.empty()) return false;
    next = std::move(events_.front());
    events_.pop_front();
  }
  next.first(next.second);
  return true;
}

std::size_t InterfaceQueue::clear() {
  std::deque<std::pair<Handler, Event>> taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(events_);
  }
  if (!taken.empty()) VIMO_LOG(2, "%s events for the interface dropped", taken.size());
  return taken.size();
}

void InterfaceConnections::keep(boost::signals2::connection connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  kept_.push_back(std::move(connection));
}

void InterfaceConnections::drop() {
  std::vector<boost::signals2::connection> taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(kept_);
  }
  for (auto& connection : taken) connection.disconnect();
}

void InterfaceConnections::forget() {
  std::lock_guard<std::mutex> lock(mutex_);
  kept_.clear();
}

InterfaceActions::Entry::Entry(InterfaceActions& actions, sched::Thread& action)
    : actions_(actions), action_(action), held_(actions.count_) {
  actions_.running_.push_back(&action_);
}

InterfaceActions::Entry::~Entry() {
  auto& running = actions_.running_;
  running.erase(std::remove(running.begin(), running.end(), &action_), running.end());
}

void InterfaceActions::end_all() {
  while (!running_.empty()) {
    VIMO_LOG(2, "ending %s actions of the interface", running_.size());
    // Terminating does not suspend, so every one listed now is alive.
    for (sched::Thread* action : std::vector<sched::Thread*>(running_)) action->terminate();
    sched::wait(count_);
  }
}

void InterfaceActions::wait_lasting() {
  if (lasting_.zero()) return;
  VIMO_LOG(2, "waiting for %s lasting actions of the interface", lasting_.count());
  sched::wait(lasting_);
}

}  // namespace engine
