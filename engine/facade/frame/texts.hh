/*
 * Holds the message strings that the facade's sources share, so that a log line, a refusal and a
 * test can use the same words. Some are whole sentences, some are formats whose %s places are
 * filled at the log call, and some are fragments that fill such a place: destroy_refused with
 * null_handle reads "destroy_engine refused: a null engine handle". Changing the number or order
 * of the %s places in a format means changing the calls that pass its arguments too.
 */
#pragma once
// The facade's fixed texts: log formats and messages that tests match.

namespace engine {
namespace api {
namespace texts {

constexpr const char* action_started = "running %s on the engine thread";
constexpr const char* action_failed = "action %s failed: %s (status %s)";
constexpr const char* action_failed_unknown =
    "action %s failed by a throw of no known type (status %s)";
constexpr const char* no_state = "the engine has no client state";
constexpr const char* interface_closed = "the interface is going: no more calls";
constexpr const char* argument_refused = "refused: %s is not a value this call takes";
constexpr const char* wait_exceeded = "%s did not end within %s s and was ended";
// The three engine_busy texts differ in what became of the action: dropped before it started, not
// started behind an earlier call, or begun and perhaps still taking effect. Only the last leaves
// the outcome open.
constexpr const char* engine_busy_before =
    "the engine was busy: %s could not start within %s s and was dropped";
constexpr const char* engine_busy_still =
    "the engine is busy (an earlier call still waits for it): %s was not started";
constexpr const char* engine_busy_during =
    "the engine was busy: %s did not end within %s s and may still take effect";
constexpr const char* wait_ending = "an action waited %s s for the engine: ending it";
// The leading space lets this be appended straight to a name.
constexpr const char* watch_suffix = " (time limit)";
// What an entry refuses, as its refusal names it.
constexpr const char* null_handle = "a null engine handle";
constexpr const char* null_identifier = "the identifier 0";
constexpr const char* empty_identifier = "an empty identifier";
constexpr const char* no_identifiers = "an empty list of identifiers";
// The 1000 is written out by hand and equals limits::identifiers_max; the two have to change
// together.
constexpr const char* too_many_identifiers = "a list of more than 1000 identifiers";
constexpr const char* empty_text = "an empty text";
constexpr const char* empty_recipient = "an empty recipient";
// 64 KiB is limits::text_bytes_max, 64 * 1024 = 65536 bytes.
constexpr const char* long_text = "a text over 64 KiB";
constexpr const char* null_picture = "a null picture";
constexpr const char* large_picture = "a picture over 4 MiB";
// 1000 and 10000 repeat limits::records_max and limits::record_texts_max.
constexpr const char* large_records = "records over 1000, 10000 texts or 64 KiB";
constexpr const char* poll_refused = "poll refused: no engine or no client state";
constexpr const char* destroy_refused = "destroy_engine refused: %s";
constexpr const char* not_the_engine = "a handle that is not the engine";
constexpr const char* destroy_on_engine_thread = "a call on the engine thread";
constexpr const char* on_engine_thread =
    "called on the engine thread, which would wait for itself: refused";
// Takes the exception's own words, for the log; create_engine keeps reason_for_person() for the
// caller instead.
constexpr const char* create_failed = "cannot create the engine: %s";
constexpr const char* create_failed_unknown = "cannot create the engine: unknown error";
// Has no %s place because create_engine uses it twice as it stands: as the log line and as the
// reason that creation_refusal returns.
constexpr const char* second_engine = "an engine exists already: one engine at a time";
constexpr const char* engine_destroyed = "engine destroyed";
constexpr const char* engine_ended = "the engine thread has ended";
constexpr const char* bad_proxy_kind = "proxy kind %s is not 0, 1 or 2";
constexpr const char* bad_event_code = "interface event code %s is not one of the 35 codes";
constexpr const char* no_transaction = "transaction %s is not known";
constexpr const char* wrong_kind = "transaction %s is not a %s";
constexpr const char* no_session = "nobody is signed in";
constexpr const char* poll_failed = "a callback failed: %s (status %s)";
constexpr const char* poll_failed_unknown = "a callback failed by a throw of no known type";
constexpr const char* web_sign_in_argument = "tolvane-web-login";
constexpr const char* no_stored_texts = "no texts stored under that label: %s";
constexpr const char* unknown_text_state =
    "the service answered a state of %s bytes it does not know";
constexpr const char* flag_on = "the interface says: on";
constexpr const char* flag_off = "the interface says: off";

// The words of the operation-result kinds 0, 1 and 2.
constexpr const char* operation_words[] = {"login", "upload", "download"};

}  // namespace texts
}  // namespace api
}  // namespace engine
