/*
 * Turns a transfer's attempts into log lines and events on the machine's notification queue. An
 * AttemptReport posts a start event when built and an end event when destroyed; in between, its
 * owner fills in the result, bytes and error. Retries of single store requests go out through
 * report_request_retry. Both ask quiet_attempt whether an attempt number deserves an event.
 * file_extensions stands apart and only reads the disk.
 */
#include "engine/machine/transfer_reports.hh"

#include <set>

#include <boost/filesystem/operations.hpp>

#include "engine/machine/transfer_machine.hh"
#include "engine/reports/notification_queue.hh"
#include "http/objectstore/errors.hh"
#include "sched/exceptions.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.reports");

namespace engine {
namespace machine {

namespace {
/// Attempts reported one by one before the reports thin out.
constexpr std::int64_t reported_always = 10;
constexpr std::int64_t thinning_base = 10;
/// The message prefixes of a retry event: another attempt follows, or not.
constexpr const char* retry_again = "retrying: ";
constexpr const char* retry_last = "last: ";
}  // namespace

std::vector<std::string> file_extensions(const std::vector<std::string>& paths) {
  namespace bfs = boost::filesystem;
  std::set<std::string> found;
  const auto add = [&found](const bfs::path& file) {
    // The extension comes with its dot: "a.tar.gz" gives ".gz", kept as "gz". A bare "name" gives
    // nothing and "name." gives only the dot, so the size test drops both.
    const std::string extension = file.extension().string();
    if (extension.size() > 1) found.insert(extension.substr(1));
  };
  for (const auto& text : paths) {
    const bfs::path path(text);
    boost::system::error_code error;
    // Also false when the path cannot be examined, so a missing "x.mov" still contributes "mov"
    // from its name alone.
    if (!bfs::is_directory(path, error)) {
      add(path);
      continue;
    }
    // A failed open or step sets the error and ends the walk of this folder; extensions found so
    // far stay, and the next path starts with a fresh error.
    for (bfs::recursive_directory_iterator it(path, error), end; !error && it != end;
         it.increment(error)) {
      // The walk's own look at the entry: nothing more to ask the disk.
      boost::system::error_code ignored;
      if (!bfs::is_directory(it->status(ignored))) add(it->path());
    }
  }
  return std::vector<std::string>(found.begin(), found.end());
}

bool quiet_attempt(std::int64_t attempts) {
  if (attempts <= reported_always) return false;
  // The step grows to the largest power of ten not above the number. For 250 the rest runs 250,
  // 25, 2 and the step ends at 100, so 250 is quiet and 300 is reported.
  std::int64_t step = 1;
  for (std::int64_t rest = attempts; rest >= thinning_base; rest /= thinning_base)
    step *= thinning_base;
  return attempts % step != 0;
}

void TransferMachine::report_request_retry(const objectstore::RequestError& error, bool again) {
  if (quiet_attempt(error.attempt())) return;
  NotificationQueue* q = queue();
  if (!q) return;
  std::string text = error.what();
  std::int32_t status = 0;
  std::string response;
  // The wrapped cause's text replaces the wrapper's own. Unless the cause is a store error that
  // carries them, the status stays 0 and the response empty.
  if (const auto& cause = error.inner()) {
    text = cause->what();
    if (const auto* store = dynamic_cast<const objectstore::Error*>(cause.get())) {
      if (store->status()) status = *store->status();
      if (store->code()) response = *store->code();
    }
  }
  q->post_transfer_description(event_id(), error.operation(), error.key(), error.attempt(), status,
                               response, (again ? retry_again : retry_last) + text);
}

// The machine is held by reference and must outlive the report, since the destructor asks it again
// for its queue and event id.
AttemptReport::AttemptReport(const TransferMachine& machine, std::int32_t path,
                             std::int32_t attempts, std::int32_t end_path)
    : machine_(machine),
      path_(path),
      end_path_(end_path < 0 ? path : end_path),
      attempts_(attempts),
      quiet_(quiet_attempt(attempts)),
      start_(std::chrono::steady_clock::now()) {
  VIMO_LOG(3, "%s: attempt %s on road %s", machine_, attempts_, path_);
  if (NotificationQueue* queue = machine_.queue(); queue && !quiet_)
    queue->post_transfer_end(machine_.event_id(), path_, 0.0, attempts_);
}

AttemptReport::~AttemptReport() {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // Destructors are noexcept by default, so an exception leaving this one would end the process.
  // Quiet attempts are still logged; only their event is skipped.
  try {
    VIMO_LOG(2, "%s: attempt on road %s ended with %s after %.3f s, %s bytes%s%s", machine_, path_,
             result, seconds, bytes, error.empty() ? "" : ": ", error);
    if (NotificationQueue* queue = machine_.queue(); queue && !quiet_)
      queue->post_transfer_end_details(machine_.event_id(), end_path_, seconds, bytes, result,
                                       error, attempts_);
  } catch (...) {
    // A report is never worth a failed unwinding.
  }
}

// Rethrows to learn the type, so the pointer must not be null. An interrupted attempt leaves the
// error text untouched.
void AttemptReport::failed(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const sched::Terminate&) {
    result = report_result::interrupted;
  } catch (...) {
    result = report_result::error;
    error = vimo::exception_string();
  }
}

}  // namespace machine
}  // namespace engine
