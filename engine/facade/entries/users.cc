// The users the engine knows, their pictures, and searches.
#include <algorithm>

#include "engine/facade/api.hh"
#include "engine/facade/frame/frame.hh"
#include "engine/facade/frame/texts.hh"
#include "engine/run/engine.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.facade.users");

namespace engine {
namespace api {

std::int32_t user(Engine* engine, std::uint32_t id, User& out) {
  return run_named(engine, "user by number", [&](State& state) {
    detail::require(id != null_id(), texts::null_identifier);
    out = state.user_record(id, state.find_user(id));
    return status::ok;
  });
}

std::int32_t user_by_id(Engine* engine, const Text& key, User& out) {
  return run_named(engine, "user by identifier", [&](State& state) {
    detail::require(!key.empty(), texts::empty_identifier);
    detail::require_text(key, texts::long_text);
    const server::User& record = state.find_or_fetch(key, true);
    out = state.user_record(state.user_ids_by_key.at(record.id), record);
    return status::ok;
  });
}

std::int32_t fetch_user(Engine* engine, const Text& key, User& out) {
  return user_by_id(engine, key, out);
}

std::int32_t user_by_alias(Engine* engine, const Text& alias, User& out) {
  return run_named(engine, "user by alias", [&](State& state) {
    detail::require_text(alias, texts::long_text);
    const server::User& record = state.find_by_detail(alias);
    out = state.user_record(state.user_ids_by_key.at(record.id), record);
    return status::ok;
  });
}

std::int32_t users(Engine* engine, std::vector<User>& out) {
  return run_named(engine, "all users", [&](State& state) {
    std::vector<std::uint32_t> ids;
    for (const auto& entry : state.users) ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    for (std::uint32_t id : ids) out.push_back(state.user_record(id, state.users.at(id)));
    return status::ok;
  });
}

std::int32_t search_users(Engine* engine, const Text& text, std::vector<User>& out) {
  return run_named(engine, "search users", [&](State& state) {
    detail::require_text(text, texts::long_text);
    std::vector<User> found = state.search_list(text);
    out.swap(found);
    return status::ok;
  });
}

std::int32_t contacts(Engine* engine, std::vector<std::uint32_t>& out) {
  return run_named(engine, "contacts", [&](State& state) {
    std::vector<std::uint32_t> ids(state.contact_ids.begin(), state.contact_ids.end());
    std::sort(ids.begin(), ids.end());
    out.swap(ids);
    return status::ok;
  });
}

std::int32_t user_picture(Engine* engine, std::uint32_t id, std::vector<std::uint8_t>& out) {
  return run_named(engine, "user picture", [&](State& state) {
    detail::require(id != null_id(), texts::null_identifier);
    const server::User& record = state.find_user(id);
    vimo::WeakBuffer bytes = state.avatar(record.id);
    // A copy the caller owns: the cache may replace its entry at any time.
    std::vector<std::uint8_t> copy(bytes.data(), bytes.data() + bytes.size());
    out.swap(copy);
    return status::ok;
  });
}

std::int32_t refresh_user_picture(Engine* engine, std::uint32_t id) {
  return run_named(engine, "refresh user picture", [&](State& state) {
    detail::require(id != null_id(), texts::null_identifier);
    const server::User& record = state.find_user(id);
    state.avatars.erase(id);
    state.avatar(record.id);
    return status::ok;
  });
}

}  // namespace api
}  // namespace engine
