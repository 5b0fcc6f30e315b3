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
/// The account's link suffix into `out`: a text the service issues to the
/// signed-in user, which the interface adds to the addresses of the
/// account's own links and web pages that it opens for the person (never to
/// an address it hands to others), under the keys of `owner_query_keys`.
/// Asks the service, so it waits on the network: not for the interface
/// thread. Status; -101 when nobody is signed in.
std::int32_t link_suffix(Engine* engine, Text& out);
/// OwnerQueryKeys names the two query items of such an address.
struct OwnerQueryKeys {
  Text suffix;  ///< carries the link suffix
  Text owner;   ///< carries the account's address
};
/// The query keys the service's pages read. Needs no engine.
OwnerQueryKeys owner_query_keys();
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
/// Resets a forgotten password: the one-time code from the service and the
/// new password; -10101 for a code the service refuses. Status.
std::int32_t send_pair(Engine* engine, const Text& code, const Text& password);
/// The texts stored under `label` with send_triple into `out`; -10003
/// (out unchanged) when none are. Status.
std::int32_t fetch_triple(Engine* engine, const Text& label, TextTriple& out);
/// What the service knows of the address `text`, into `out`: 3 an account
/// signs in with it, 2 transfers wait for it without an account, 0 nothing;
/// `out` unchanged for an answer of another kind. Needs no sign-in. Status.
std::int32_t text_state(Engine* engine, const Text& text, std::int32_t& out);
/// Whether the service knows a user by identifier, login or handle `text`
/// into `answer`. Needs no sign-in. Status.
std::int32_t check_text_on_server(Engine* engine, const Text& text, bool& answer);
/// Send a value to the service: one request of its own (submit_value); the
/// account's document (post_value, post_records, one resource). Status.
std::int32_t submit_value(Engine* engine, std::int32_t value);
std::int32_t post_value(Engine* engine, std::int32_t value);
std::int32_t post_records(Engine* engine, const std::vector<TextLists>& records);
/// Values; the empty value on failure.
/// Whether user `id` (not 0) is one of the session's marked users.
bool user_in_session_list(Engine* engine, std::uint32_t id);
/// Whether user `id` (not 0) has at least one device with the client.
bool user_has_entries(Engine* engine, std::uint32_t id);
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
