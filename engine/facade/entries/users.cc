// The users the engine knows, their pictures, and searches.
#include <algorithm>
#include <iterator>

#include "engine/facade/api.hh"
#include "engine/facade/frame/frame.hh"
#include "engine/facade/frame/texts.hh"
#include "engine/run/engine.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.facade.users");

namespace engine {
namespace api {

std::int32_t user(Engine* engine, std::uint32_t id, User& out) {
  return run_into(engine, "user by number", out, [id](State& state) {
    detail::require(id != null_id(), texts::null_identifier);
    return state.user_record(id, state.find_user(id));
  });
}

std::int32_t user_by_id(Engine* engine, const Text& key, User& out) {
  return run_into(engine, "user by identifier", out, [key](State& state) {
    detail::require(!key.empty(), texts::empty_identifier);
    detail::require_text(key, texts::long_text);
    const server::User& record = state.find_or_fetch(key, true);
    return state.user_record(state.user_ids_by_key.at(record.id), record);
  });
}

std::int32_t fetch_user(Engine* engine, const Text& key, User& out) {
  return user_by_id(engine, key, out);
}

std::int32_t user_by_alias(Engine* engine, const Text& alias, User& out) {
  return run_into(engine, "user by alias", out, [alias](State& state) {
    detail::require_text(alias, texts::long_text);
    const server::User& record = state.find_by_detail(alias);
    return state.user_record(state.user_ids_by_key.at(record.id), record);
  });
}

std::int32_t users(Engine* engine, std::vector<User>& out) {
  Result<std::vector<User>> found = run_named(engine, "all users", [](State& state) {
    std::vector<std::uint32_t> ids;
    for (const auto& entry : state.users) ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    std::vector<User> records;
    for (std::uint32_t id : ids) records.push_back(state.user_record(id, state.users.at(id)));
    return records;
  });
  out.insert(out.end(), std::make_move_iterator(found.value.begin()),
             std::make_move_iterator(found.value.end()));
  return found.status;
}

std::int32_t search_users(Engine* engine, const Text& text, std::vector<User>& out) {
  return run_into(engine, "search users", out, [text](State& state) {
    detail::require_text(text, texts::long_text);
    return state.search_list(text);
  });
}

std::int32_t contacts(Engine* engine, std::vector<std::uint32_t>& out) {
  return run_into(engine, "contacts", out, [](State& state) {
    std::vector<std::uint32_t> ids(state.contact_ids.begin(), state.contact_ids.end());
    std::sort(ids.begin(), ids.end());
    return ids;
  });
}

std::int32_t user_picture(Engine* engine, std::uint32_t id, std::vector<std::uint8_t>& out) {
  return run_into(engine, "user picture", out, [id](State& state) {
    detail::require(id != null_id(), texts::null_identifier);
    const server::User& record = state.find_user(id);
    vimo::WeakBuffer bytes = state.avatar(record.id);
    // A copy the caller owns: the cache may replace its entry at any time.
    return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
  });
}

std::int32_t refresh_user_picture(Engine* engine, std::uint32_t id) {
  return run_named(engine, "refresh user picture", [id](State& state) {
    detail::require(id != null_id(), texts::null_identifier);
    const server::User& record = state.find_user(id);
    state.avatars.erase(id);
    state.avatar(record.id);
    return status::ok;
  });
}

}  // namespace api
}  // namespace engine
