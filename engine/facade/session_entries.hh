#pragma once
// The facade's entries for signing in and out, the account, the proxies and
// the pending requests (see api.hh for the conventions).
#include "engine/facade/api.hh"
#include "engine/start_link.hh"

namespace engine {
namespace api {

/// Signs in with an e-mail address and a password: 1 only when signed in at
/// the end; a refusal gives its code. Blocks until the sign-in ended.
std::int32_t login(Engine* engine, const Text& email, const Text& password, const OptionalText& t1,
                   const OptionalText& t2, const OptionalText& t3, const OptionalText& t4,
                   const OptionalText& t5);
/// Signs in with a one-time credential text. Status.
std::int32_t start_second_login(Engine* engine, const Text& text, const OptionalText& t1,
                                const OptionalText& t2, const OptionalText& t3,
                                const OptionalText& t4, const OptionalText& t5,
                                const OptionalText& t6);
/// Creates the account and signs in to it. Status.
std::int32_t register_user(Engine* engine, const Text& name, const Text& email,
                           const Text& password, const OptionalText& t1, const OptionalText& t2,
                           const OptionalText& t3, const OptionalText& t4, const OptionalText& t5);
/// Logs out. Waits at most limits::sign_out_wait_us (then -2); a sign-out
/// under way by then finishes on the engine thread, before the engine's
/// State goes. Status.
std::int32_t logout(Engine* engine);
/// Logs out, or stops a sign-in that is under way; waits as `logout`.
/// Status.
std::int32_t cancel_login(Engine* engine);
/// What the interface calls as it goes, before it waits for its workers:
/// the interface's callbacks are cut, the calls of the interface under way
/// end now and every later call fails at once (-1), so that nothing of the
/// interface waits on the engine, nor the engine on it; destroy_engine
/// still works. Waits at most
/// limits::close_wait_us. Status.
std::int32_t close_interface(Engine* engine);
/// Connects the notification channel of the session again and takes the
/// service's record of the account anew. Status; -101 without a session.
std::int32_t connect_notifications(Engine* engine);
/// Drops the session without the service when the channel is down. Status.
std::int32_t disconnect_notifications(Engine* engine);
/// The proxy of kind 0 (http), 1 (https) or 2 (socks5); another kind fails
/// with -3 and changes nothing.
std::int32_t set_proxy(Engine* engine, std::int32_t kind, const Text& host, std::uint16_t port,
                       const Text& user, const Text& password);
std::int32_t unset_proxy(Engine* engine, std::int32_t kind);
/// The host and port stored for a proxy kind (credentials are not read).
std::int32_t proxy(Engine* engine, std::int32_t kind, Text& host, std::uint16_t& port);
/// A code for the service, kept until it was redeemed. Status.
std::int32_t queue_request(Engine* engine, const Text& text, bool flag);
/// The start-up value of the command line: what follows the scheme and
/// the start-up kind of a link. A value with start_link::redeem_prefix
/// queues its code, start_link::nothing does nothing, any other is kept as
/// the start-up text (engine/start_link.hh). Status.
std::int32_t pass_startup_value(Engine* engine, const Text& text);

}  // namespace api
}  // namespace engine
