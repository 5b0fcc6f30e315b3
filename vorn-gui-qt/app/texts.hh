#pragma once
// The application's fixed texts: what the user reads, the command line, the
// single-instance names, the marker and log file names and the environment
// variables of the desktop client. Settings names are in settings_keys.hh.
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
constexpr const char* value_option = "open";
constexpr const char* value_description = "a tolvane:// link to open (also given without --open)";
constexpr const char* help_before = "Usage: ";
constexpr const char* help_after = " [options] [link]";
constexpr const char* help_footer =
    "A running Tolvane takes over the files and the link of a new start.";
constexpr const char* command_line_error = "%s\nTry '%s --help'.";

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

// Markers in the engine's home: the running marker exists while an
// instance runs; the crash marker is the engine's (the crash guard writes
// it); the count of starts that tried to report the crash.
constexpr const char* running_marker = "running.marker";
constexpr const char* crash_report_tries = "crash-report.tries";
constexpr const char* crash_comment_no_running_marker = "running marker gone";

// Log files: four numbered files in the engine's home, used in turn.
constexpr const char* log_file_pattern = "client-%s.log";
constexpr const char* discarded_log_suffix = ".old";

// Environment variables of the desktop client.
constexpr const char* env_log_file = "VIMO_LOG_FILE";
constexpr const char* env_alternative_log_file = "TOLVANE_LOG_FILE";
constexpr const char* env_update_manifest = "TOLVANE_UPDATE_MANIFEST";
constexpr const char* default_update_manifest = "https://updates.tolvane.invalid/desktop/linux.xml";

// The login window's message after a session ended on the service's side.
constexpr const char* session_ended = "You were signed out: sign in again.";

// The tray panel's hint when no tray host runs.
constexpr const char* no_tray =
    "No system tray is running, so Tolvane shows its panel as a window.";

}  // namespace texts
}  // namespace vorn
