/*
 * Keeps the facade's wording in one place, so that the code that logs or raises a text and the
 * tests that match it use the same string. The caller fills each %s in order, numbers included, so
 * these formats need a type-aware formatter such as vimo::format_string and not printf. Changing
 * the number or order of the placeholders means changing the uses with it.
 */
#pragma once
// The facade's fixed texts: log formats and messages that tests match.

namespace engine {
namespace api {
namespace texts {

constexpr const char* action_started = "running %s on the engine thread";
constexpr const char* action_failed = "action %s failed: %s (status %s)";
// Two placeholders where action_failed has three: a throw such as a plain int has no message to
// show.
constexpr const char* action_failed_unknown =
    "action %s failed by a throw of no known type (status %s)";
constexpr const char* no_state = "the engine has no client state";
constexpr const char* on_engine_thread =
    "called on the engine thread, which would wait for itself: refused";
constexpr const char* create_failed = "cannot create the engine: %s";
constexpr const char* create_failed_unknown = "cannot create the engine: unknown error";
constexpr const char* second_engine = "an engine exists already: one engine at a time";
constexpr const char* engine_destroyed = "engine destroyed";
constexpr const char* engine_ended = "the engine thread has ended";
constexpr const char* bad_proxy_kind = "proxy kind %s is not 0, 1 or 2";
// The count is part of the text, so it must change when the set of codes does.
constexpr const char* bad_event_code = "interface event code %s is not one of the 35 codes";
constexpr const char* no_transaction = "transaction %s is not known";
constexpr const char* wrong_kind = "transaction %s is not a %s";
constexpr const char* no_session = "nobody is signed in";
constexpr const char* poll_failed = "a callback failed: %s (status %s)";
constexpr const char* poll_failed_unknown = "a callback failed by a throw of no known type";
constexpr const char* web_sign_in_argument = "tolvane-web-login";
constexpr const char* no_stored_texts = "no texts stored under that label: %s";
// Shows only the size of the state, not its content.
constexpr const char* unknown_text_state =
    "the service answered a state of %s bytes it does not know";
constexpr const char* flag_on = "the interface says: on";
constexpr const char* flag_off = "the interface says: off";

// The words of the operation-result kinds 0, 1 and 2.
constexpr const char* operation_words[] = {"login", "upload", "download"};

}  // namespace texts
}  // namespace api
}  // namespace engine
