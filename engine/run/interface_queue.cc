#include "engine/run/interface_queue.hh"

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

}  // namespace engine
