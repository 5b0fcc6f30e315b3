// Problem reports started through the facade.
#include <boost/filesystem/operations.hpp>

#include "engine/facade/frame/frame.hh"
#include "engine/facade/reports.hh"
#include "engine/person_reasons.hh"
#include "engine/reports/problem_report.hh"
#include "engine/run/engine.hh"
#include "sched/core/thread.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.facade.reports");

namespace engine {
namespace api {

namespace {

constexpr const char* upload_action = "problem report";
constexpr const char* crash_action = "crash report";
constexpr const char* crash_text = "crash";

// Sends `request`, posting the result either way; raises on failure.
void send_and_report(State& state, const report::Request& request) {
  try {
    report::send(request);
  } catch (...) {
    state.queue->post_state_operation_result(false, problem_report_result, false,
                                             reason_for_person());
    throw;
  }
  state.queue->post_state_operation_result(true, problem_report_result, false, "");
}

// The crash report of `marker`: sent, then the marker goes.
int crash_report(State& state, const std::string& marker, const report::Request& request) {
  boost::system::error_code error;
  if (!boost::filesystem::exists(marker, error)) {
    VIMO_LOG(2, "no crash marker at %s", marker);
    return status::ok;
  }
  state.queue->post_startup_report();
  send_and_report(state, request);
  // Kept until the report was sent: a failed one is tried at the next start.
  boost::filesystem::remove(marker, error);
  if (error) VIMO_WARNING("cannot remove the crash marker %s: %s", marker, error.message());
  return status::ok;
}

// Runs `action` in a coroutine of the engine thread; its status is logged
// by the frame and dropped.
template <class F>
std::int32_t detach(Engine* engine, const char* name, F action) {
  if (engine->scheduler.done() || engine->scheduler.stopping()) return status::failed;
  new sched::Thread(
      engine->scheduler, name,
      [engine, name, action] {
        call_with_status(name, [&]() { return action(detail::state_of(*engine)); });
      },
      true);
  return status::ok;
}

}  // namespace

std::int32_t report_upload(Engine* engine, const Text& first_text, const Text& second_text,
                           const Files& files) {
  if (engine == nullptr) return run_named(engine, upload_action, [](State&) { return 0; });
  report::Request request;
  request.first_text = first_text;
  request.second_text = second_text;
  request.files = files;
  return detach(engine, upload_action, [request](State& state) {
    send_and_report(state, request);
    return status::ok;
  });
}

std::int32_t send_crash_report(Engine* engine, const Text& marker, const Text& comment,
                               const Files& files, bool wait) {
  if (engine == nullptr) return run_named(engine, crash_action, [](State&) { return 0; });
  report::Request request;
  request.first_text = crash_text;
  request.second_text = comment;
  request.files = files;
  request.files.insert(request.files.begin(), marker);
  if (wait)
    return run_slow(engine, crash_action,
                    [&](State& state) { return crash_report(state, marker, request); });
  return detach(engine, crash_action,
                [marker, request](State& state) { return crash_report(state, marker, request); });
}

Text crash_marker_path(const Text& home_directory) {
  return report::crash_marker_path(home_directory);
}

}  // namespace api
}  // namespace engine
