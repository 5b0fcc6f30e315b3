// The account's profile and the small queries about the account.
#include <algorithm>

#include "engine/facade/frame/frame.hh"
#include "engine/facade/frame/limits.hh"
#include "engine/facade/frame/session_guard.hh"
#include "engine/facade/frame/texts.hh"
#include "engine/facade/profile.hh"
#include "engine/run/engine.hh"
#include "server/records/peer_transaction.hh"
#include "server/wire_names.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.facade.profile");

namespace engine {
namespace api {

namespace {

// Sends the new profile and takes the service's record of the account.
void change_profile(State& state, const Text& name, const Text& handle) {
  server::Client& client = state.require_logged_in(true);
  client.update_profile(name, handle);
  server::Self fresh = client.fetch_self();
  *state.session = fresh;
}

}  // namespace

std::int32_t set_fullname(Engine* engine, const Text& name) {
  return run_named(engine, "set full name", [name](State& state) {
    detail::require_text(name, texts::long_text);
    Text handle = detail::require_session(state).handle;
    change_profile(state, name, handle);
    return status::ok;
  });
}

std::int32_t set_handle(Engine* engine, const Text& handle) {
  return run_named(engine, "set handle", [handle](State& state) {
    detail::require_text(handle, texts::long_text);
    Text name = detail::require_session(state).name;
    change_profile(state, name, handle);
    return status::ok;
  });
}

std::int32_t server_has(Engine* engine, const Text& key, bool& found) {
  return run_into(engine, "server has user", found, [key](State& state) {
    detail::require_text(key, texts::long_text);
    return state.require_logged_in(false).user_exists(key);
  });
}

std::int32_t link_suffix(Engine* engine, Text& out) {
  return run_into(engine, "link suffix", out,
                  [](State& state) { return state.fetch_text().value; });
}

OwnerQueryKeys owner_query_keys() {
  return {server::wire::query::link_suffix, server::wire::query::link_owner};
}

std::int32_t send_triple(Engine* engine, const Text& first, const Text& second, const Text& third) {
  return run_named(engine, "send texts", [first, second, third](State& state) {
    for (const Text* text : {&first, &second, &third})
      detail::require_text(*text, texts::long_text);
    state.require_logged_in(true).send_texts(first, second, third);
    return status::ok;
  });
}

std::int32_t users_by_ids(Engine* engine, const std::vector<Text>& keys,
                          std::unordered_map<Text, User>& out) {
  return run_into(engine, "users by identifiers", out, [keys](State& state) {
    detail::require(!keys.empty(), texts::no_identifiers);
    detail::require(keys.size() <= limits::identifiers_max, texts::too_many_identifiers);
    for (const Text& key : keys) {
      detail::require(!key.empty(), texts::empty_identifier);
      detail::require_text(key, texts::long_text);
    }
    std::unordered_map<Text, User> found;
    for (const auto& [key, record] : state.require_logged_in(true).fetch_users(keys, "", "")) {
      const server::User& stored = state.store_user(record, false, false);
      found.emplace(key, state.user_record(state.user_ids_by_key.at(stored.id), stored));
    }
    return found;
  });
}

std::int32_t marked_users(Engine* engine, std::vector<std::uint32_t>& out) {
  Result<std::vector<std::uint32_t>> found = run_named(engine, "marked users", [](State& state) {
    std::list<std::string> keys = detail::require_session(state).list_2;
    std::vector<std::uint32_t> ids;
    for (const std::string& key : keys) {
      const server::User& user = state.find_or_fetch(key, true);
      ids.push_back(state.user_ids_by_key.at(user.id));
    }
    return ids;
  });
  out.insert(out.end(), found.value.begin(), found.value.end());
  return found.status;
}

std::int32_t has_peer_component(Engine* engine) {
  return run_named(engine, "has passport", [](State& state) {
    return state.has_device_passport() ? status::ok : status::absent;
  });
}

std::int32_t update_peer_component_fields(Engine* engine, const OptionalText& first,
                                          const OptionalText& second, const OptionalText& third) {
  return run_named(engine, "update device", [first, second, third](State& state) {
    for (const OptionalText* text : {&first, &second, &third})
      if (*text) detail::require_text(**text, texts::long_text);
    detail::require_session(state);
    state.update_device(first, second, third);
    return status::ok;
  });
}

std::int32_t update_peer_component(Engine* engine, const Text& name) {
  // The name is present even when empty; the other two properties stay.
  return update_peer_component_fields(engine, name, boost::none, boost::none);
}

Text self_record(Engine* engine) {
  return run_named(engine, "self record",
                   [](State& state) { return detail::require_session(state).preferred_login(); })
      .value;
}

Text session_text_a(Engine* engine) {
  return run_named(engine, "session name",
                   [](State& state) { return detail::require_session(state).name; })
      .value;
}

Text session_text_b(Engine* engine) {
  return run_named(engine, "session handle",
                   [](State& state) { return detail::require_session(state).handle; })
      .value;
}

std::map<Text, Text> text_table(Engine* engine) {
  return run_named(engine, "text table",
                   [](State& state) {
                     return std::map<Text, Text>(state.features.begin(), state.features.end());
                   })
      .value;
}

bool transaction_is_mine(Engine* engine, std::uint32_t id, bool any_device) {
  return run_named(engine, "transaction is mine",
                   [id, any_device](State& state) {
                     detail::require(id != null_id(), texts::null_identifier);
                     const server::Self& me = detail::require_session(state);
                     const Transaction& t = *state.transactions.at(id);
                     if (!t.record) return false;
                     vimo::UUID device = state.current_device().id;
                     if (t.record->sender_id == me.id && t.record->sender_device_id == device)
                       return true;
                     auto* peer = dynamic_cast<const server::PeerTransaction*>(t.record.get());
                     if (!peer || peer->recipient_id != me.id) return false;
                     return peer->recipient_device_id == device ||
                            (any_device && peer->recipient_device_id == vimo::UUID());
                   })
      .value;
}

}  // namespace api
}  // namespace engine
