// Records queued for the interface on the engine thread and run by its poll.
#include <algorithm>

#include "engine/limits.hh"
#include "engine/state/state.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.deliveries");

namespace engine {

Notification::~Notification() = default;

template <class R>
void State::deliver_record(const R& record) {
  VIMO_LOG(3, "%s: delivering %s", *this, record);
  bool first = false;
  try {
    std::lock_guard<std::mutex> lock(deliveries_mutex);
    auto found = callbacks.find(R::kind);
    if (found == callbacks.end()) return;
    first = deliveries.empty() && !found->second.empty();
    for (std::size_t slot = 0; slot < found->second.size(); ++slot) {
      auto delivery = std::make_unique<RecordNotification<R>>(found->second[slot], record, slot);
      if (deliveries.size() < limits::deliveries_max) {
        deliveries.push_back(std::move(delivery));
        continue;
      }
      // Full: the record takes the place of an older one of the same
      // identity that still waits, or it is dropped.
      auto waiting = std::find_if(
          deliveries.begin(), deliveries.end(),
          [&](const std::unique_ptr<Notification>& other) { return delivery->supersedes(*other); });
      if (waiting != deliveries.end()) {
        *waiting = std::move(delivery);
        continue;
      }
      if (dropped_deliveries++ % limits::deliveries_max == 0)
        VIMO_WARNING("%s: %s deliveries wait for the interface: %s dropped (%s so far)", *this,
                     deliveries.size(), record, dropped_deliveries);
    }
  } catch (const std::exception& e) {
    VIMO_LOG(3, "%s: cannot deliver %s: %s", *this, record, e.what());
  }
  // Later ones find the queue waiting: the poll this wakes takes them too.
  if (first) wake_interface();
}

void State::deliver(const PeerTransaction& record) { deliver_record(record); }
void State::deliver(const UserPresence& record) { deliver_record(record); }
void State::deliver(const User& record) { deliver_record(record); }
void State::deliver(const ContactRemoved& record) { deliver_record(record); }
void State::deliver(const SessionUserRemoved& record) { deliver_record(record); }
void State::deliver(const ConnectionStatus& record) { deliver_record(record); }
void State::deliver(const AvatarChanged& record) { deliver_record(record); }
void State::deliver(const LinkTransaction& record) { deliver_record(record); }

void State::set_wake(std::function<void()> function) {
  std::lock_guard<std::mutex> lock(deliveries_mutex);
  wake = std::move(function);
}

void State::wake_interface() noexcept {
  try {
    std::function<void()> function;
    {
      std::lock_guard<std::mutex> lock(deliveries_mutex);
      function = wake;
    }
    if (function) function();
  } catch (const std::exception& e) {
    VIMO_LOG(1, "%s: the interface was not told to poll: %s", *this, e.what());
  }
}

void State::run_deliveries() { run_deliveries(std::chrono::steady_clock::time_point::max()); }

bool State::run_deliveries(std::chrono::steady_clock::time_point until) {
  {
    std::lock_guard<std::mutex> lock(deliveries_mutex);
    VIMO_LOG(3, "%s deliveries queued", deliveries.size());
  }
  for (;;) {
    std::unique_ptr<Notification> next;
    {
      std::lock_guard<std::mutex> lock(deliveries_mutex);
      if (deliveries.empty()) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      next = std::move(deliveries.front());
      deliveries.pop_front();
    }
    next->run();
  }
}

}  // namespace engine
