#pragma once
// engine/facade/: the facade the interface drives the engine through.
//
// Its headers are here; the frame and the entries are in the folders below.
//
// The engine facade: the only way the interface drives the engine.
//
// Every entry takes the engine handle first, runs one named action on the
// engine thread and blocks the calling thread until it has ended. Status
// entries return 1 for success or a negative code (engine/facade/status.hh);
// value entries return the value, the type's empty value on failure. No
// entry raises an error of the engine: only a failed check of the caller's
// own arguments (a null handle, a null identifier) raises vimo::AssertError.
// An entry called from the engine thread, or after the engine thread ended,
// returns a failure instead of waiting.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/optional.hpp>

#include "engine/facade/records.hh"
#include "engine/facade/status.hh"
#include "engine/reports/notification_queue.hh"
#include "vimo/ids/version.hh"

namespace engine {

class Engine;

namespace api {

using Text = std::string;
using OptionalText = boost::optional<std::string>;
using Files = std::vector<std::string>;
/// The properties of an interface event.
using Properties = std::map<std::string, std::string>;
/// TextLists is one record of post_records: two lists of texts.
struct TextLists {
  std::vector<Text> first;
  std::vector<Text> second;
};

// --- the engine handle (handle.cc) -------------------------------------------

/// Makes the engine (its thread runs and its State exists when this
/// returns); null when it cannot be made (the error is logged) or when an
/// engine exists already: one engine at a time. Blocks.
Engine* create_engine(bool family_default, const Text& download_directory,
                      const Text& home_directory, const Text& data_directory, bool option_default,
                      std::int64_t option_value);
/// Disconnects the interface's signal connections, destroys the State on the
/// engine thread, ends every coroutine and joins the engine thread, also
/// when a step throws (logged). The handle is invalid afterwards. Blocks.
void destroy_engine(Engine* engine);
/// The engine that exists, or null.
Engine* current_engine();
/// The home directory an engine made now would use (TOLVANE_FOLDER, else
/// TOLVANE_HOME_DIRECTORY, else the default), created when missing; empty
/// when it cannot be used (logged). Needs no engine.
Text resolved_home_directory();
/// Whether an engine made now could not take the home directory `home`:
/// another engine (of this process or another) holds it, or its lock
/// cannot be made. Takes the lock for a moment when it is free. Needs no
/// engine.
bool home_in_use(const Text& home);
/// Sets the function the engine thread calls when its loop ends with an
/// error; it is set on the engine thread. Status; fails once the engine
/// thread has ended.
std::int32_t set_failure_callback(Engine* engine, const std::function<void()>& callback);
/// The null identifier of users and transactions: 0.
constexpr std::uint32_t null_id() { return 0; }
/// The fixed text the login window hands to the web sign-in window.
Text web_sign_in_argument();
/// The version this client answers its peers with, the one it names to the
/// service and to the update manifest. Needs no engine.
vimo::Version own_version();

// --- refusals (refusal.cc) --------------------------------------------------

/// Refusal is why an entry failed: its status, the action's name and a
/// reason written for a person.
struct Refusal {
  std::int32_t status = status::ok;
  Text action;
  Text reason;
};

/// Why the latest entry that the calling thread made on `engine` failed,
/// or a status of 1 with empty texts when it succeeded (or none was made).
/// This is how a value entry's empty answer (a send's 0, a false, an empty
/// text) finds its status and reason. Does not hop to the engine thread;
/// the handle may be null (an entry refused for a null handle is found).
Refusal last_refusal(Engine* engine);
/// Why the latest `create_engine` of this process returned null; empty
/// after one that succeeded.
Text creation_refusal();

// --- callbacks (callbacks.cc) ------------------------------------------------

/// Registration of the interface's functions; each kind's records are queued
/// for `poll`. Status.
std::int32_t set_transaction_callback(Engine* engine,
                                      const std::function<void(const PeerTransaction&)>& callback);
std::int32_t set_link_callback(Engine* engine,
                               const std::function<void(const LinkTransaction&)>& callback);
std::int32_t set_user_callback(Engine* engine, const std::function<void(const User&)>& callback);
std::int32_t set_user_status_callback(Engine* engine,
                                      const std::function<void(std::uint32_t, bool)>& callback);
std::int32_t set_user_removed_callback(Engine* engine,
                                       const std::function<void(std::uint32_t)>& callback);
std::int32_t set_user_unmarked_callback(Engine* engine,
                                        const std::function<void(std::uint32_t)>& callback);
std::int32_t set_user_id_callback(Engine* engine,
                                  const std::function<void(std::uint32_t)>& callback);
std::int32_t set_connection_status_callback(
    Engine* engine, const std::function<void(bool, bool, const Text&)>& callback);
/// The notification queue's events, queued for `poll` (at most
/// engine::limits::interface_events_max wait; more are dropped with a
/// warning). They survive the end of a session, which drops the records
/// still waiting, but not their engine: `destroy_engine` drops what waits.
std::int32_t set_event_callback(Engine* engine, const std::function<void(const Event&)>& callback);
/// Sets the function that tells the polling thread to call `poll` soon: it
/// runs on the engine thread each time records or events start to wait, and
/// must only hand over (post to that thread), never poll itself. Status.
std::int32_t set_wake_callback(Engine* engine, const std::function<void()>& callback);
/// Runs every queued callback on the calling thread, also those queued
/// meanwhile: the records oldest first, then the events oldest first. A callback that throws is
/// logged and dropped and the poll goes on with the next; the result is then the status of the
/// first error (by the facade's table), else 1. Does not hop to the engine
/// thread.
std::int32_t poll(Engine* engine);
/// Connects `callback` to the account values (link host, link address
/// template, the two byte counts, the level); it runs on the engine thread
/// with a copy of all five whenever one of them changes, so an assignment
/// of all five calls it five times. The connection ends when the engine is
/// destroyed. Status.
std::int32_t connect_callbacks(Engine* engine,
                               const std::function<void(const AccountSnapshot&)>& callback);
/// Connect `callback`, on the engine thread, to: a change of the account's
/// device list (connect_list_signal); the outcome of a redeemed code: the
/// code, success, the service's text (connect_operation_signal); a user
/// record the user set stored, by local id (connect_record_signal); a text
/// the service pushed (connect_dispatch_signal). The connections end when
/// the engine is destroyed. Status.
std::int32_t connect_list_signal(Engine* engine, const std::function<void()>& callback);
std::int32_t connect_operation_signal(
    Engine* engine, const std::function<void(const Text&, bool, const Text&)>& callback);
std::int32_t connect_record_signal(Engine* engine,
                                   const std::function<void(std::uint32_t)>& callback);
std::int32_t connect_dispatch_signal(Engine* engine,
                                     const std::function<void(const Text&)>& callback);
/// Connects `callback` to the per-user notifications: the local id of a
/// user the service tells about, and its text. It runs on the engine
/// thread; the connection ends when the engine is destroyed. Status.
std::int32_t connect_user_events(Engine* engine,
                                 const std::function<void(std::uint32_t, const Text&)>& callback);

// --- users (users.cc) --------------------------------------------------------

/// Fills `out` with the user of local id `id` (not 0). Status.
std::int32_t user(Engine* engine, std::uint32_t id, User& out);
/// The user with the server identifier `key`, fetched when unknown. Status.
std::int32_t user_by_id(Engine* engine, const Text& key, User& out);
std::int32_t fetch_user(Engine* engine, const Text& key, User& out);
/// The user whose handle is `alias` (known users only). Status.
std::int32_t user_by_alias(Engine* engine, const Text& alias, User& out);
/// Appends every known user to `out`. Status.
std::int32_t users(Engine* engine, std::vector<User>& out);
/// Replaces `out` with the service's search results. Status.
std::int32_t search_users(Engine* engine, const Text& text, std::vector<User>& out);
/// Replaces `out` with the local ids of the contacts. Status.
std::int32_t contacts(Engine* engine, std::vector<std::uint32_t>& out);
/// Replaces `out` with a copy of the user's picture, which the caller owns;
/// -12 while it has not been fetched (a fetch is then under way). Status.
std::int32_t user_picture(Engine* engine, std::uint32_t id, std::vector<std::uint8_t>& out);
/// Drops the cached picture and asks for it again: -12 while it comes.
std::int32_t refresh_user_picture(Engine* engine, std::uint32_t id);

/// The session's marked users: user `id` (not 0) joins them, or leaves
/// them (its first occurrence), and the service is told. Status; 1 also
/// when nothing was to change.
std::int32_t mark_user(Engine* engine, std::uint32_t id);
std::int32_t unmark_user(Engine* engine, std::uint32_t id);

// --- transactions (transactions.cc) ------------------------------------------

std::int32_t peer_transaction(Engine* engine, std::uint32_t id, PeerTransaction& out);
std::int32_t link_transaction(Engine* engine, std::uint32_t id, LinkTransaction& out);
/// Append the records of every transaction of that kind. Status.
std::int32_t peer_transactions(Engine* engine, std::list<PeerTransaction>& out);
std::int32_t link_transactions(Engine* engine, std::list<LinkTransaction>& out);
std::int32_t signal_transaction_first(Engine* engine, std::uint32_t id);
std::int32_t signal_transaction_second(Engine* engine, std::uint32_t id);
/// Sets `paused` to whether the transaction's flag barrier was closed and
/// opens its first barrier then, its second otherwise. Status.
std::int32_t toggle_transaction(Engine* engine, std::uint32_t id, bool& paused);
std::int32_t accept_transaction(Engine* engine, std::uint32_t id);
std::int32_t reject_transaction(Engine* engine, std::uint32_t id);
std::int32_t cancel_transaction(Engine* engine, std::uint32_t id);
std::int32_t delete_link(Engine* engine, std::uint32_t id);
/// Values; the empty value on failure.
float transaction_progress(Engine* engine, std::uint32_t id);
bool transaction_is_final(Engine* engine, std::uint32_t id);
bool transaction_is_between_people(Engine* engine, std::uint32_t id);
bool transaction_is_link(Engine* engine, std::uint32_t id);
/// Whether the transaction's flag barrier (its pause) is open.
bool transaction_is_paused(Engine* engine, std::uint32_t id);
/// 1 when transaction `id` is one the built-in sender gives, 0 for
/// another one, -3 for an unknown id.
std::int32_t is_path_transaction(Engine* engine, std::uint32_t id);
/// On a transaction of the built-in sender: without `flag` accepts it, with
/// `flag` lists its files (the lists are not handed out); nothing on other
/// transactions. Status.
std::int32_t control_path_transaction(Engine* engine, std::uint32_t id, bool flag);
/// The printed name of a transaction state (the `state` of the records):
/// "new", "created", "waiting_acceptance", ...; "unknown" outside 0 to 13.
const char* transaction_state_name(std::int32_t state);
/// The name a file or folder that its sender calls `name` (one of a
/// record's `files`) gets in the download folder: `name` with the
/// characters no received name keeps (the bidirectional controls and
/// `:*?"<>|`) replaced by '-'. A name taken there already is numbered on
/// top ("NAME (2)"). What the interface shows of a received file. Needs no
/// engine.
Text received_name(const Text& name);

// --- sending (sending.cc) ----------------------------------------------------

/// The new transaction's local id; 0 when none was made.
std::uint32_t send_files_to_people(Engine* engine, const Text& recipient, const Files& files,
                                   const Text& message);
/// To the known user `user` (not 0), to one device of theirs when `device`
/// is a non-empty identifier text. 0 when none was made.
std::uint32_t send_files_to_people_variant(Engine* engine, std::uint32_t user, const Files& files,
                                           const Text& message, const OptionalText& device);
std::uint32_t create_link(Engine* engine, const Files& files, const Text& message, bool flag);
/// A transfer from the sender built into the engine, after `seconds`.
std::uint32_t start_outgoing_transfer(Engine* engine, const Text& files, std::int32_t seconds);

// --- account, device and settings (account.cc) -------------------------------

std::uint32_t my_id(Engine* engine);
Text download_directory(Engine* engine);
/// This device's identifier text.
Text device_id(Engine* engine);
/// Replaces `out` with the signed-in account's devices, this device always
/// among them. Status; -101 when nobody is signed in.
std::int32_t devices(Engine* engine, std::vector<Device>& out);
bool is_logged_in(Engine* engine);
/// The session cookie (empty when there is none) into `out`. Status.
std::int32_t session_cookie(Engine* engine, Text& out);
/// Uploads `size` bytes at `bytes` (not null; at most
/// limits::picture_bytes) as the account's picture; none removes it. The
/// bytes are copied before the call returns. Status.
std::int32_t set_picture(Engine* engine, const std::uint8_t* bytes, std::uint32_t size);
/// Changes the account's password from `old_password` to `new_password`;
/// -10101 when the service refuses the old one. Needs a password sign-in.
std::int32_t submit_pair(Engine* engine, const Text& old_password, const Text& new_password);
/// Names this device `name` at the service. Status.
std::int32_t update_peer_component(Engine* engine, const Text& name);
/// Stores the download directory; an existing directory only. Status.
std::int32_t set_download_directory(Engine* engine, const Text& path, bool flag);
/// Logs one of two lines chosen by `flag`. Status.
std::int32_t log_flag(Engine* engine, bool flag);
/// Replaces `out` with the engine's files that could not be used and were
/// moved aside since the engine was made (before sign-in too), oldest
/// first: where each stood, where it is kept and why. Each one is also
/// posted as an event (file_set_aside, texts: the same three) when it is
/// set aside, or when the engine starts for those set aside while it was
/// being made. Status.
std::int32_t set_aside_files(Engine* engine, std::vector<SetAsideFile>& out);

// --- events and reports (events.cc) ------------------------------------------

/// Posts the interface event of `code` (0 to 34) with `properties`; another
/// code is refused with -3 and posts nothing.
std::int32_t report_event(Engine* engine, std::int32_t code, const Properties& properties);
std::int32_t report_custom_event(Engine* engine, const Text& name, const Text& value,
                                 const Properties& properties);
std::int32_t report_operation_result(Engine* engine, bool success, const Text& text,
                                     std::int32_t kind, const Text& detail);
/// The name and value of interface event `code`; false outside 0 to 34.
bool interface_event(std::int32_t code, Text& name, Text& value);

}  // namespace api
}  // namespace engine
