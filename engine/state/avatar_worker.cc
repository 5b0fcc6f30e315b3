// The picture worker: fetches the pictures of queued users one at a time.
#include "engine/state/state.hh"
#include "sched/core/wait.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.avatar_worker");

namespace engine {

void State::fetch_pictures() {
  sched::wait(connected_barrier);
  for (;;) {
    sched::wait(worker_barrier);
    VIMO_ASSERT(!avatar_queue.empty());
    std::string key = *avatar_queue.begin();
    try {
      const server::User& user = find_or_fetch(key, true);
      std::uint32_t id = user_ids_by_key.at(user.id);
      vimo::Buffer bytes = require_logged_in(true).fetch_blob(key);
      if (bytes.size() == 0) throw vimo::Error("the service has no picture of this user");
      avatars.emplace(id, bytes);
      avatar_queue.erase(key);
      deliver(AvatarChanged(id));
    } catch (const vimo::Exception& e) {
      // One user's picture that cannot be had costs that picture only.
      VIMO_ERROR("%s: no picture of %s: %s", *this, key, e.what());
      avatar_queue.erase(key);
    } catch (const std::out_of_range& e) {
      VIMO_ERROR("%s: no picture of %s: %s", *this, key, e.what());
      avatar_queue.erase(key);
    }
    if (avatar_queue.empty()) worker_barrier.close();
  }
}

}  // namespace engine
