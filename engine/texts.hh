#pragma once
// The client state's fixed texts: environment variable names, file and folder
// names, and the messages that callers and tests match.
#include "engine/start_link.hh"

#include "server/wire_names.hh"

namespace engine {
namespace texts {

// Environment variables of the configuration.
constexpr const char* env_transfer_on = "TOLVANE_TRANSFER_ENABLED";
constexpr const char* env_transfer_off = "TOLVANE_TRANSFER_DISABLED";
constexpr const char* env_download_directory = "TOLVANE_DOWNLOAD_DIR";
constexpr const char* env_single_directory = "TOLVANE_FOLDER";
constexpr const char* env_home_directory = "TOLVANE_HOME_DIRECTORY";
constexpr const char* env_data_directory = "TOLVANE_DATA_DIRECTORY";
constexpr const char* env_family_address = "TOLVANE_FAMILY_IP";
constexpr const char* env_family_name = "TOLVANE_FAMILY_NAME";
constexpr const char* env_server_scheme = "TOLVANE_API_SCHEME";
constexpr const char* env_server_host = "TOLVANE_API_HOST";
constexpr const char* env_server_port = "TOLVANE_API_PORT";
constexpr const char* env_notifications = "TOLVANE_NOTIFICATIONS";
constexpr const char* env_notification_host = "TOLVANE_NOTIFICATION_HOST";
constexpr const char* env_notification_port = "TOLVANE_NOTIFICATION_PORT";
constexpr const char* env_new_device_id = "TOLVANE_FORCE_NEW_DEVICE_ID";
// Environment variables of the State.
constexpr const char* env_channel_host = "TOLVANE_CHANNEL_HOST";
constexpr const char* env_channel_port = "TOLVANE_CHANNEL_PORT";
constexpr const char* env_log_file = "TOLVANE_ENGINE_LOG";
constexpr const char* env_log_per_process = "TOLVANE_LOG_WITH_PID";
constexpr const char* env_no_peer_merge = "TOLVANE_NO_PEER_TXN_MERGE";
constexpr const char* env_no_link_merge = "TOLVANE_NO_LINK_TXN_MERGE";
constexpr const char* env_sign_in_seconds = "TOLVANE_SIGN_IN_SECONDS";
// Environment variables of the transfer machines.
constexpr const char* env_peer_readers = "TOLVANE_PEER_READERS";
constexpr const char* env_peer_block_size = "TOLVANE_PEER_BLOCK_SIZE";
/// Seconds a call to the peer waits while the connection brings nothing
/// (a serving side waits twice as long for the next call).
constexpr const char* env_peer_call_seconds = "TOLVANE_PEER_CALL_SECONDS";
/// Set by tests only, on a sending engine: the calls it never answers
/// ("version", "file_set" or "blocks"), while it keeps calling the peer.
constexpr const char* env_test_hold_call = "TOLVANE_TEST_HOLD_CALL";
// Not empty: the relay's pin (SHA-1 of its certificate in hex); the
// notification service's pin otherwise.
constexpr const char* env_relay_pin = "TOLVANE_RELAY_PIN";
constexpr const char* env_no_stored_copy = "TOLVANE_NO_STORED_COPY";
constexpr const char* env_stored_copy_folder = "TOLVANE_STORED_COPY_FOLDER";
/// Not empty: the object-store endpoint (scheme://host[:port][/path]) that
/// stands for the one the service's grants name.
constexpr const char* env_store_endpoint = "TOLVANE_STORE_ENDPOINT";
constexpr const char* env_upload_workers = "TOLVANE_UPLOAD_WORKERS";
constexpr const char* env_upload_part_bytes = "TOLVANE_UPLOAD_PART_BYTES";
constexpr const char* env_package_stored_bytes = "TOLVANE_PACKAGE_STORED_BYTES";
// The event collector and the problem-report endpoint; no host set means
// no event is reported and no report is sent. A tag every report carries.
constexpr const char* env_events_host = "TOLVANE_EVENTS_HOST";
constexpr const char* env_events_port = "TOLVANE_EVENTS_PORT";
constexpr const char* env_report_host = "TOLVANE_REPORT_HOST";
constexpr const char* env_report_port = "TOLVANE_REPORT_PORT";
constexpr const char* env_report_tag = "TOLVANE_REPORT_TAG";
// Environment variables the XDG conventions name.
constexpr const char* env_xdg_data_home = "XDG_DATA_HOME";
constexpr const char* env_xdg_config_home = "XDG_CONFIG_HOME";

// Default endpoints: the local service on loopback.
constexpr const char* default_scheme = "http";
constexpr const char* default_server_port = "8470";
constexpr const char* default_notification_port = "8471";
constexpr const char* service_api = "api";
constexpr const char* service_notifications = "notify";
// Host of the address family: a literal loopback address, or the loopback
// host name.
constexpr const char* family_address_host = "127.0.0.1";
constexpr const char* family_name_host = "localhost";
// Notifications attached by default in the address family only.
constexpr const char* notifications_default_address = "1";
constexpr const char* notifications_default_name = "0";

// Folders and files.
constexpr const char* application_folder = "tolvane";
constexpr const char* download_folder = "Downloads";
constexpr const char* xdg_user_dirs_file = "user-dirs.dirs";
constexpr const char* xdg_download_key = "XDG_DOWNLOAD_DIR";
constexpr const char* key_file = "passport";
constexpr const char* identity_file = "device.uuid";
constexpr const char* state_file = "settings.json";
constexpr const char* home_record_file = "first_run.ok";
constexpr const char* home_record_content = "ok";
constexpr const char* users_folder = "users";
constexpr const char* session_file = "sess.dat";
constexpr const char* transactions_folder = "transactions";
constexpr const char* snapshot_file = "transaction_state.json";
constexpr const char* transaction_folder_model = "tx-%%%%%%%%-%%%%%%%";
constexpr const char* pending_codes_file = "redeem_pending.json";
constexpr const char* pending_codes_member = "queued";
constexpr const char* quarantine_folder = "quarantine";
/// Beside the transactions folder: ended transactions' folders, moved out at
/// once and removed by a pool thread.
constexpr const char* removing_folder = "removing";
// Suffix of a file moved aside because it could not be read.
constexpr const char* moved_aside_suffix = ".corrupt";

// Messages.
constexpr const char* both_option_switches =
    "both %s and %s are set: the transfer switch cannot be on and off at once";
constexpr const char* both_family_switches =
    "both %s and %s are set: choose one family of default endpoints";
constexpr const char* directory_not_directory = "%s is not a directory: %s";
constexpr const char* directory_missing = "cannot create the directory given by %s: %s";
constexpr const char* directory_unusable = "cannot use the directory %s (default %s)";
constexpr const char* bad_port = "%s must be a port number from 1 to 65535, not '%s'";
constexpr const char* bad_boolean = "%s must be 0 or 1, not '%s'";
constexpr const char* bad_integer = "%s must be a decimal integer, not '%s'";
constexpr const char* not_logged_in = "not logged in";
constexpr const char* user_not_found = "user %s not found";
constexpr const char* transaction_error = "transaction operation %s needs a transfer machine";
constexpr const char* bad_identifier = "refused %s '%s': only letters, digits, '-' and '_'";
constexpr const char* picture_pending = "the user's picture is not here yet";
constexpr const char* no_download_directory = "no such download directory";
constexpr const char* download_not_directory = "the download directory is not a directory";
constexpr const char* missing_snapshot = "transaction snapshot file missing";
constexpr const char* duplicate_snapshot = "a transaction with server id %s is already loaded";
constexpr const char* nil_device = "nil";
constexpr const char* absent_user_text = "";
constexpr const char* detail_lookup = "by detail";

// Sign-in, logout and the session.
constexpr const char* already_logged_in = "already logged in";
constexpr const char* login_incomplete = "login failed";
constexpr const char* login_unreachable = "the service cannot be reached: %s";
constexpr const char* login_cancelled = "sign-in cancelled";
constexpr const char* sign_in_failed = "sign-in failed: %s";
constexpr const char* logout_timeout = "timed out";
constexpr const char* device_mismatch = "the service answered for device %s, this is device %s";
constexpr const char* no_device_passport = "the service sent no passport for this device";
constexpr const char* text_login_created = "account created";
constexpr const char* session_refused = "the service refused the session";
/// Why a session ended when the notification channel was refused or closed
/// for good.
constexpr const char* session_ended_by_service = "the service ended the session";
constexpr const char* device_removed = "this device was removed";
constexpr const char* channel_lost = "the notification channel is lost: %s";
constexpr const char* absent_session_value = "-";
constexpr const char session_separator = '\n';
constexpr const char* connection_status_format = "connected=%s retrying=%s %s";
constexpr const char* bad_sign_in_seconds =
    "%s must be a whole number of seconds from 1 on, not '%s'";
// The service schemes whose requests take proxy kinds 1 and 2.
constexpr const char* proxy_scheme_a = "http";
constexpr const char* proxy_scheme_b = "https";
// Codes and links.
constexpr const char* code_link_prefix = start_link::redeem_prefix;
constexpr const char* code_link_ignored = start_link::nothing;
constexpr const char* code_refused = "code refused";
constexpr const char* code_error_format = "%s";
// Model updates pushed by the service.
constexpr const char* update_without_key = "a %s update without its key";
constexpr const char* saved_state_too_large = "a pushed saved state of %s bytes is over the limit";

// Refusals before an operation begins (engine/up_front_checks.cc); each is
// written for a person and names what it refuses.
constexpr const char* refused_no_files = "there is nothing to send: no file was given";
constexpr const char* refused_missing_file = "%s does not exist";
constexpr const char* refused_unreadable_file = "%s cannot be read: %s";
constexpr const char* refused_not_file = "%s is neither a file nor a folder";
constexpr const char* refused_not_address = "\"%s\" is not an e-mail address";
constexpr const char* refused_unknown_user =
    "nobody is known as \"%s\": give a user or an e-mail address";
constexpr const char* refused_no_download_folder = "the download folder %s does not exist";
constexpr const char* refused_download_not_folder = "the download folder %s is not a folder";
constexpr const char* refused_unwritable_folder = "the download folder %s cannot be written: %s";
// Reasons for a person in place of a library's detail (engine/person_reasons.cc).
constexpr const char* reason_internal = "an internal error stopped it; the log has the details";
constexpr const char* reason_unreadable_data =
    "data could not be read: it is not in the form this version expects";
constexpr const char* reason_file_system = "a file or folder could not be used";
constexpr const char* reason_file_format = "%s: %s";
constexpr const char* reason_memory = "the computer ran out of memory";
constexpr const char* reason_store_refused = "the storage refused the request (%s)";
constexpr const char* reason_store_missing = "the storage does not have the files (%s)";
constexpr const char* reason_store_error = "the storage answered with an error (%s)";
constexpr const char* reason_store_damaged = "a download from the storage arrived damaged";
constexpr const char* reason_store_unreachable = "the storage cannot be reached";
constexpr const char* reason_store_unreadable = "the storage's answer could not be read";
// Reasons of a transaction that the other side ended.
constexpr const char* reason_canceled_elsewhere = "canceled on the other side";
constexpr const char* reason_failed_elsewhere = "failed on the other side";
constexpr const char* reason_rejected_elsewhere = "the recipient declined it";
constexpr const char* reason_deleted_elsewhere = "deleted on the service";
// A reception this device refused: why, for its person (naming the folder).
constexpr const char* refusal_no_room =
    "not enough room in %s: %s bytes are still to come and %s must stay free, but %s bytes "
    "are free";
constexpr const char* refusal_unwritable = "the download folder %s cannot be written: %s";
constexpr const char* refusal_unusable = "cannot store the files: %s";
// The recipient's device refused the files: the sender's reason, and why,
// from what the service's record tells both parties (no folder of theirs).
constexpr const char* reason_refused_elsewhere = "refused on the other side: %s";
constexpr const char* refused_no_room_elsewhere =
    "not enough room: %s bytes are needed, %s bytes are free";
constexpr const char* refused_unwritable_elsewhere = "its download folder cannot be written";
constexpr const char* refused_unusable_elsewhere = "its device could not store the files";
// The home lock (engine/home_lock.cc).
constexpr const char* home_lock_file = "engine.lock";
constexpr const char* home_in_use =
    "another Tolvane engine (process %s) is using the home folder %s";
constexpr const char* home_in_use_unknown = "another Tolvane engine is using the home folder %s";
constexpr const char* home_lock_failed = "cannot lock the home folder %s: %s";

// Status texts of the server's user records.
// An address without an account yet: receives through the stored copy only.
constexpr const char* status_pending = server::wire::text::user_status_pending;
constexpr const char* status_deleted = "deleted";
constexpr const char* status_suspended = "suspended";

}  // namespace texts
}  // namespace engine
