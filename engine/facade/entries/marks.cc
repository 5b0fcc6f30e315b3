// The session's marked users, and two questions about a user.
#include <algorithm>

#include "engine/facade/api.hh"
#include "engine/facade/frame/frame.hh"
#include "engine/facade/frame/session_guard.hh"
#include "engine/facade/frame/texts.hh"
#include "engine/facade/profile.hh"
#include "engine/run/engine.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.facade.marks");

namespace engine {
namespace api {

std::int32_t mark_user(Engine* engine, std::uint32_t id) {
  return run_named(engine, "mark user", [id](State& state) {
    detail::require(id != null_id(), texts::null_identifier);
    detail::require_session(state);
    state.mark_user(id);
    return status::ok;
  });
}

std::int32_t unmark_user(Engine* engine, std::uint32_t id) {
  return run_named(engine, "unmark user", [id](State& state) {
    detail::require(id != null_id(), texts::null_identifier);
    detail::require_session(state);
    state.unmark_user(id);
    return status::ok;
  });
}

bool user_in_session_list(Engine* engine, std::uint32_t id) {
  return run_named(engine, "user is marked",
                   [id](State& state) {
                     detail::require(id != null_id(), texts::null_identifier);
                     const std::list<std::string>& marked = detail::require_session(state).list_2;
                     const std::string& key = state.find_user(id).id;
                     return std::find(marked.begin(), marked.end(), key) != marked.end();
                   })
      .value;
}

bool user_has_entries(Engine* engine, std::uint32_t id) {
  return run_named(engine, "user has devices",
                   [id](State& state) {
                     detail::require(id != null_id(), texts::null_identifier);
                     return !state.find_user(id).device_ids.empty();
                   })
      .value;
}

}  // namespace api
}  // namespace engine
