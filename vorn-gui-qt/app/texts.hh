#pragma once
// The application's fixed texts: what the user reads, the command line, the
// single-instance names, the marker and log file names and the environment
// variables of the desktop client. Settings names are in settings_keys.hh.
#include <QtGlobal>

namespace vorn {
namespace texts {

// The command line.
constexpr const char* options_caption = "Tolvane options";
constexpr const char* help_option = "help,h";
constexpr const char* help_name = "help";
constexpr const char* help_description = "print help";
constexpr const char* link_option = "link";
constexpr const char* link_description = "share these files and folders as a link";
constexpr const char* add_option = "add";
constexpr const char* add_description = "send these files and folders";
constexpr const char* sign_out_option = "sign-out";
constexpr const char* sign_out_description =
    "sign the running Tolvane out (a start of its own shows the login window)";
constexpr const char* value_option = "open";
constexpr const char* value_description = "a tolvane:// link to open (also given without --open)";
constexpr const char* help_before = "Usage: ";
constexpr const char* help_after = " [options] [link]";
constexpr const char* help_footer =
    "A running Tolvane takes over the files and the link of a new start.";
constexpr const char* command_line_error = "%s\nTry '%s --help'.";
/// Appended to the settings file's name for the copy kept of a file that
/// cannot be read whole.
constexpr const char* unreadable_settings_suffix = ".corrupt";
/// The argument that ends the options; what follows is names or the link.
constexpr const char* options_end = "--";
constexpr const char* paths_missing = "the required argument for option '--%s' is missing";
constexpr const char* one_link_only = "only one link may follow '--' when nothing is sent";

// Links of the program's own address scheme: the scheme, then the kind of
// value. A forwarded value is a code for the service, handed to the running
// instance; a start-up value goes to the engine as it starts.
constexpr const char* link_scheme = "tolvane://";
constexpr const char* forwarded_prefix = "redeem/";
constexpr const char* startup_prefix = "login/";

// The single-instance socket and lock in the runtime folder, named after
// the user's id.
constexpr const char* instance_socket = "tolvane-%1.socket";
constexpr const char* instance_lock = "tolvane-%1.lock";

// What a second start writes on standard error before it exits with 1.
constexpr const char* handed_over = "Tolvane is running already: the request was handed over.";
constexpr const char* not_answering =
    "Tolvane is running already but did not answer; the request was not handed over.";

// Without a usable runtime folder there is no hand-over. %s / %1: the
// runtime folder that could not be used.
constexpr const char* no_runtime_folder_later =
    "Tolvane is running already, but this start cannot reach it: the runtime folder %s cannot be "
    "used (it must exist, belong to you and be open to you alone). The request was not handed "
    "over.";
constexpr const char* no_runtime_folder_notice = QT_TRANSLATE_NOOP(
    "vorn::Application",
    "Tolvane cannot use the runtime folder %1 (it must exist, belong to you and be open to you "
    "alone): files sent from the file manager or a second start will not reach this window.");
/// Qt's own choice where XDG_RUNTIME_DIR is unset: %1 the temporary
/// folder, %2 the user's name.
constexpr const char* runtime_fallback = "%1/runtime-%2";

// Markers in the engine's home: the running marker exists while an
// instance runs; the crash marker is the engine's (the crash guard writes
// it); the count of starts that tried to report the crash.
constexpr const char* running_marker = "running.marker";
constexpr const char* crash_report_tries = "crash-report.tries";
constexpr const char* crash_comment_no_running_marker = "running marker gone";

// The start of the warning with which Qt tells that the X server went (it
// ends the process right after).
constexpr const char* display_lost_warning = "The X11 connection broke";

// Log files: four numbered files in the engine's home, used in turn.
constexpr const char* log_file_pattern = "client-%s.log";
constexpr const char* discarded_log_suffix = ".old";

// Environment variables of the desktop client.
constexpr const char* env_log_file = "VIMO_LOG_FILE";
constexpr const char* env_alternative_log_file = "TOLVANE_LOG_FILE";
constexpr const char* env_update_manifest = "TOLVANE_UPDATE_MANIFEST";
constexpr const char* default_update_manifest = "https://updates.tolvane.invalid/desktop/linux.xml";
/// The updater's period in milliseconds (default limits::update_check_ms).
constexpr const char* env_update_interval = "TOLVANE_UPDATE_INTERVAL_MS";
/// A PEM file of further certificate authorities the updater trusts
/// (tests: the local service's certificate).
constexpr const char* env_update_ca_file = "TOLVANE_UPDATE_CA_FILE";

// The login window's message after a session ended on the service's side,
// without and with the engine's reason (%1).
constexpr const char* session_ended = "You were signed out: sign in again.";
constexpr const char* session_ended_because = "You were signed out: %1. Sign in again.";
/// The message box of a start whose engine could not be made; %1: why.
constexpr const char* cannot_start = "Tolvane cannot start: %1";
/// The reason when the engine gave none.
constexpr const char* cannot_start_unknown = "the engine could not be made";

// The tray panel's hint when no tray host runs.
constexpr const char* no_tray =
    "No system tray is running, so Tolvane shows its panel as a window.";

// The self-update: the manifest's XML names, the files kept in the private
// update folder of the engine's home, what the package is started with,
// the request header.
constexpr const char* manifest_root = "tolvane-update";
constexpr const char* manifest_version = "version";
constexpr const char* manifest_package = "package";
constexpr const char* manifest_signature = "signature";
constexpr const char* manifest_sha256 = "sha256";
constexpr const char* manifest_size = "size";
constexpr const char* manifest_notes = "notes";
constexpr const char* update_folder = "updates";
constexpr const char* package_file = "tolvane-update";
constexpr const char* signature_file = "tolvane-update.sig";
constexpr const char* partial_suffix = ".part";
constexpr const char* package_program_name = "tolvane-update";
constexpr const char* package_argument = "--from-client";
/// %1.%2.%3: the client's version.
constexpr const char* update_user_agent = "Tolvane/%1.%2.%3 (desktop; Linux)";

// What the updater tells (context "vorn::Updater").
constexpr const char* update_looking =
    QT_TRANSLATE_NOOP("vorn::Updater", "Looking for a new version of Tolvane…");
constexpr const char* update_up_to_date =
    QT_TRANSLATE_NOOP("vorn::Updater", "Tolvane is up to date.");
/// %1: the new version.
constexpr const char* update_downloading =
    QT_TRANSLATE_NOOP("vorn::Updater", "Downloading Tolvane %1…");
constexpr const char* update_ready = QT_TRANSLATE_NOOP("vorn::Updater", "Tolvane %1 is ready.");
constexpr const char* update_ready_title =
    QT_TRANSLATE_NOOP("vorn::Updater", "A new Tolvane is ready");
constexpr const char* update_ready_text =
    QT_TRANSLATE_NOOP("vorn::Updater", "Click here to install Tolvane %1.");
constexpr const char* update_check_failed =
    QT_TRANSLATE_NOOP("vorn::Updater", "The update check failed");
constexpr const char* update_download_failed =
    QT_TRANSLATE_NOOP("vorn::Updater", "The update download failed");
constexpr const char* update_refused_title =
    QT_TRANSLATE_NOOP("vorn::Updater", "The update was refused");
constexpr const char* update_start_failed =
    QT_TRANSLATE_NOOP("vorn::Updater", "The update did not start");
/// %1: the address.
constexpr const char* update_not_https =
    QT_TRANSLATE_NOOP("vorn::Updater", "%1 is not an https address: updates come over https only.");
/// %1: the network's reason.
constexpr const char* update_unreachable =
    QT_TRANSLATE_NOOP("vorn::Updater", "The update service cannot be reached: %1");
/// %1: what is wrong with the manifest.
constexpr const char* update_bad_manifest =
    QT_TRANSLATE_NOOP("vorn::Updater", "The update manifest was refused: %1.");
/// Why a manifest that passed its ceiling while it arrived was refused.
constexpr const char* update_manifest_too_large = "it is larger than a manifest may be";
/// %1: why the package was refused.
constexpr const char* update_refused =
    QT_TRANSLATE_NOOP("vorn::Updater", "The downloaded update was refused and removed: %1.");
constexpr const char* update_refused_at_start = QT_TRANSLATE_NOOP(
    "vorn::Updater", "The update was refused and removed right before it started: %1.");
constexpr const char* update_too_large =
    QT_TRANSLATE_NOOP("vorn::Updater", "The download is larger than the update may be.");
/// %1: the system's reason.
constexpr const char* update_not_kept =
    QT_TRANSLATE_NOOP("vorn::Updater", "The update cannot be kept: %1");
constexpr const char* update_not_started =
    QT_TRANSLATE_NOOP("vorn::Updater", "The update could not be started: %1");

// --- the status dialog (context "vorn::StatusDialog") -------------------------

constexpr const char* status_title = QT_TRANSLATE_NOOP("vorn::StatusDialog", "Tolvane");
constexpr const char* status_initial =
    QT_TRANSLATE_NOOP("vorn::StatusDialog", "Looking for a new version of Tolvane…");
constexpr const char* status_first_button = QT_TRANSLATE_NOOP("vorn::StatusDialog", "OK");
constexpr const char* status_second_button = QT_TRANSLATE_NOOP("vorn::StatusDialog", "Cancel");
constexpr const char* status_close_title = QT_TRANSLATE_NOOP("vorn::StatusDialog", "Stop?");
constexpr const char* status_close_question =
    QT_TRANSLATE_NOOP("vorn::StatusDialog", "Stop what this window shows and close it?");

}  // namespace texts
}  // namespace vorn
