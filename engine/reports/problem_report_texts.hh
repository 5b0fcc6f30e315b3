#pragma once
// The problem reports' fixed texts: document keys, file and folder names;
// their environment variables are in engine/texts.hh.
#include "engine/texts.hh"

namespace engine {
namespace texts {

// The report endpoint's port when none is set.
constexpr const char* default_report_port = "443";
constexpr const char* report_path = "/reports";
constexpr const char* report_folder_model = "tolvane-report-%%%%-%%%%-%%%%-%%%%";
constexpr const char* report_stage_folder = "files";
constexpr const char* report_archive_name = "problem.tar.gz";
// The log snapshot: the log file's name with this extension.
constexpr const char* report_log_snapshot = ".log-snapshot";
constexpr const char* crash_marker_file = "crashed.marker";
// Names never archived: the user data and session folders, the device key
// and the saved session.
constexpr const char* report_excluded_names[] = {"transactions", "users", "passport", "sess.dat"};
constexpr const char* report_env_format = "%s=%s";
// Document members.
constexpr const char* report_key_reporter = "submitter";
constexpr const char* report_key_platform = "osversion";
constexpr const char* report_key_comment = "comment";
constexpr const char* report_key_environment = "env";
constexpr const char* report_key_client = "client";
constexpr const char* report_key_tag = "label";
constexpr const char* report_key_archive = "data";
constexpr const char* report_key_encoded = "encoded";
constexpr const char* report_key_failure = "transfer_reason";
// Messages.
constexpr const char* report_no_endpoint = "no report endpoint is configured";
constexpr const char* report_unreadable = "cannot read %s for the report";
constexpr const char* report_unwritable = "cannot write %s for the report";
constexpr const char* report_refused = "the report endpoint %s answered %s: %s";

}  // namespace texts
}  // namespace engine
