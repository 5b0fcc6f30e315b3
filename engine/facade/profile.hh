#pragma once
// The facade's entries for the account's profile and the small queries
// about the account, this device and the users (see api.hh for the
// conventions).
#include "engine/facade/api.hh"

namespace engine {
namespace api {

/// Changes the account's name (the handle stays) or handle (the name
/// stays), then reads the account back. Status; -101 when nobody is
/// signed in.
std::int32_t set_fullname(Engine* engine, const Text& name);
std::int32_t set_handle(Engine* engine, const Text& handle);
/// Whether the service knows a user of the identifier `key` into `found`.
/// Needs no sign-in. Status.
std::int32_t server_has(Engine* engine, const Text& key, bool& found);
/// The account's text kept by the service into `out`. Status.
std::int32_t remote_text(Engine* engine, Text& out);
/// Sends three texts to the service in one request. Status.
std::int32_t send_triple(Engine* engine, const Text& first, const Text& second, const Text& third);
/// Replaces `out` with the users of the identifiers (not empty), asked of
/// the service in one request. Status.
std::int32_t users_by_ids(Engine* engine, const std::vector<Text>& keys,
                          std::unordered_map<Text, User>& out);
/// Appends the local ids of the session's marked users, in list order.
std::int32_t marked_users(Engine* engine, std::vector<std::uint32_t>& out);
/// 1 when this device holds its passport, -4 when it does not.
std::int32_t has_peer_component(Engine* engine);
/// Changes this device's three properties on the service (absent ones
/// stay). Status.
std::int32_t update_peer_component_fields(Engine* engine, const OptionalText& first,
                                          const OptionalText& second, const OptionalText& third);
/// Values; the empty value on failure.
/// The signed-in user's login.
Text self_record(Engine* engine);
/// The signed-in user's name and handle.
Text session_text_a(Engine* engine);
Text session_text_b(Engine* engine);
/// The account's features, as the service sent them.
std::map<Text, Text> text_table(Engine* engine);
/// Whether transaction `id` was sent from this account on this device, or
/// goes to it (on this device, or with `any_device` to a transaction that
/// names no device).
bool transaction_is_mine(Engine* engine, std::uint32_t id, bool any_device);

}  // namespace api
}  // namespace engine
