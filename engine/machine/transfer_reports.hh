#pragma once
// The reports a transfer posts for the event reporter: the start and the end
// of every attempt, with its road, duration, bytes and result.
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace engine {
namespace machine {

class TransferMachine;

/// The roads an attempt takes.
namespace report_path {
constexpr std::int32_t direct = 0;
constexpr std::int32_t stored_copy = 1;
constexpr std::int32_t upload = 2;
}  // namespace report_path

/// How an attempt ended.
namespace report_result {
constexpr std::int32_t success = 0;
constexpr std::int32_t unavailable = 1;
constexpr std::int32_t error = 2;
constexpr std::int32_t interrupted = 3;
constexpr std::int32_t unset = 4;
}  // namespace report_result

/// The extensions (without their dot) of the files that `paths` name,
/// folders walked, each extension once, in byte order: what the event of a
/// new send lists. Entries that cannot be read are left out.
std::vector<std::string> file_extensions(const std::vector<std::string>& paths);

/// Whether the reports of the `attempts`-th attempt are left out: attempts 1
/// to 10 are all reported, later ones only at multiples of 10 to the power
/// of the number's order (every 10th from 11 to 99, every 100th from 100 to
/// 999, and so on).
bool quiet_attempt(std::int64_t attempts);

/// AttemptReport is one attempt of a transfer as the reports tell it: made,
/// it posts the start event; destroyed, whatever the way out, it posts the
/// end event with the seconds since, `bytes`, `result` and `error`. Nothing
/// is posted without a notification queue or for a quiet attempt.
///
///     AttemptReport report(*this, report_path::direct, attempts);
///     try {
///       serve();
///       report.result = report_result::success;
///     } catch (...) {
///       report.failed(std::current_exception());
///       throw;
///     }
///
/// Engine thread; never suspends.
class AttemptReport {
 public:
  /// `end_path` is the road the end event names (the start's when negative).
  AttemptReport(const TransferMachine& machine, std::int32_t path, std::int32_t attempts = 0,
                std::int32_t end_path = -1);
  ~AttemptReport();
  AttemptReport(const AttemptReport&) = delete;
  AttemptReport& operator=(const AttemptReport&) = delete;

  /// Records how `error` ended the attempt: interrupted for a terminated
  /// coroutine, else an error with its text.
  void failed(std::exception_ptr error);

  std::int32_t result = report_result::unset;
  std::string error;
  std::uint64_t bytes = 0;

 private:
  const TransferMachine& machine_;
  std::int32_t path_;
  std::int32_t end_path_;
  std::int32_t attempts_;
  bool quiet_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace machine
}  // namespace engine
