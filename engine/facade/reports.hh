#pragma once
// The facade's problem-report entries (see api.hh for the conventions),
// and the crash guard and quit pipe the program's run holds.
#include "engine/facade/api.hh"
#include "engine/reports/signal_guard_crash.hh"

namespace engine {
namespace api {

/// The first text of the state_operation_result event that tells of a
/// problem report's outcome.
constexpr const char* problem_report_result = "problem_report";

/// Sends a problem report of `files` with the log in a coroutine of the
/// engine thread and returns 1 at once; the result is posted as event 26
/// (state_operation_result: sent or not, `problem_report_result`, the
/// reason for the person).
std::int32_t report_upload(Engine* engine, const Text& first_text, const Text& second_text,
                           const Files& files);
/// When the crash marker `marker` exists, sends a report of the crash (the
/// marker, `files` and the log) and removes the marker only once the report
/// was sent; posts event 24 and the result as event 26. With `wait`, blocks
/// and returns the status (1 also when there was no marker); without, runs
/// in a coroutine of the engine thread and returns 1 at once.
std::int32_t send_crash_report(Engine* engine, const Text& marker, const Text& comment,
                               const Files& files, bool wait);
/// The crash marker's path in `home_directory`: what the crash guard
/// writes and send_crash_report takes. Needs no engine.
Text crash_marker_path(const Text& home_directory);

}  // namespace api
}  // namespace engine
