#include "engine/config/private_file_saver.hh"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <ostream>
#include <utility>

#include <boost/filesystem/operations.hpp>
#include <boost/optional.hpp>

#include "engine/config/pool_jobs.hh"
#include "engine/config/private_files.hh"
#include "sched/core/background.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/sync/signal.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"

VIMO_LOG_COMPONENT("engine.PrivateFileSaver");

namespace engine {

namespace bfs = boost::filesystem;

namespace {
/// Failed writes kept for the callers whose content they covered: more
/// than the callers that wait on one file at once.
constexpr std::size_t failures_kept = 16;

}  // namespace

struct PrivateFileSaver::State {
  explicit State(bfs::path p) : path(std::move(p)), written("saved " + path.filename().string()) {}

  /// The jobs' side: one write or removal of the file at a time, and the
  /// number of the newest content written, or of the removal, so that a
  /// job that starts late (its coroutine was terminated while it waited)
  /// never puts older content over newer. Guarded by `mutex`.
  struct Disk {
    /// Writes content number `number` unless newer content, or the
    /// removal, reached the disk first; the write's error, if any.
    std::exception_ptr write(const bfs::path& path, std::uint64_t number,
                             const std::string& content) {
      std::lock_guard<std::mutex> lock(mutex);
      if (newest >= number) return nullptr;
      try {
        write_private_file(path, [&](std::ostream& out) { out << content; });
        newest = number;
      } catch (...) {
        return std::current_exception();
      }
      return nullptr;
    }

    std::mutex mutex;
    std::uint64_t newest = 0;
  };
  /// A write that failed, and the content it covered.
  struct Failure {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::exception_ptr error;
  };

  /// Writes what waits until nothing does (suspends).
  void write_waiting();

  const bfs::path path;
  const std::shared_ptr<Disk> disk = std::make_shared<Disk>();
  /// The number of the newest content handed over, and of the newest that
  /// was written (or failed to be).
  std::uint64_t handed = 0;
  std::uint64_t done = 0;
  /// The newest content not written yet; it stays here until it is.
  boost::optional<std::string> waiting;
  bool writing = false;
  bool removing = false;
  /// Set when the saver goes: the posting coroutine writes nothing more.
  bool closed = false;
  std::deque<Failure> failures;
  sched::Signal written;
};

void PrivateFileSaver::State::write_waiting() {
  writing = true;
  vimo::SafeFinally ended([this] {
    writing = false;
    written.signal();
  });
  while (waiting && !closed) {
    const std::uint64_t first = done + 1;
    const std::uint64_t number = handed;
    const auto error = std::make_shared<std::exception_ptr>();
    run_job([disk = disk, path = path, number, content = *waiting, error] {
      *error = disk->write(path, number, content);
    });
    if (handed == number) waiting.reset();
    done = std::max(done, number);
    if (*error) {
      VIMO_WARNING("%s was not saved: %s", path.string(), vimo::exception_string(*error));
      failures.push_back(Failure{first, number, *error});
      if (failures.size() > failures_kept) failures.pop_front();
    }
    written.signal();
  }
}

PrivateFileSaver::PrivateFileSaver(bfs::path path)
    : state_(std::make_shared<State>(std::move(path))) {}

PrivateFileSaver::~PrivateFileSaver() {
  state_->closed = true;
  state_->waiting.reset();
  // A job that has not started yet writes nothing any more, and one that
  // runs is waited for: the file's folder may go next.
  std::lock_guard<std::mutex> lock(state_->disk->mutex);
  state_->disk->newest = std::numeric_limits<std::uint64_t>::max();
}

const bfs::path& PrivateFileSaver::path() const { return state_->path; }

void PrivateFileSaver::save(std::string content) {
  State& s = *state_;
  const std::uint64_t number = ++s.handed;
  s.waiting = std::move(content);
  while (s.done < number) {
    if ((s.writing || s.removing) && in_coroutine()) {
      sched::wait(s.written);
      continue;
    }
    // Dropped by a removal: nothing of it is to be written.
    if (!s.waiting) break;
    // Outside a coroutine nothing can wait: the write is made at once
    // (after the one in flight, which holds the file).
    s.write_waiting();
  }
  for (const auto& f : s.failures)
    if (number >= f.first && number <= f.last) std::rethrow_exception(f.error);
}

void PrivateFileSaver::post(std::string content) {
  State& s = *state_;
  ++s.handed;
  s.waiting = std::move(content);
  if (s.writing || s.removing) return;
  if (!sched::current_scheduler()) {
    s.write_waiting();
    return;
  }
  // The coroutine holds the state, not the saver, which may go first.
  s.writing = true;
  new sched::Thread(
      "save " + s.path.filename().string(), [state = state_] { state->write_waiting(); }, true);
}

void PrivateFileSaver::flush() {
  State& s = *state_;
  const std::uint64_t number = s.handed;
  while (s.done < number && s.waiting) {
    if ((s.writing || s.removing) && in_coroutine()) {
      sched::wait(s.written);
      continue;
    }
    s.write_waiting();
  }
  // What is left is the write in flight of content handed before.
  while (s.done < number && (s.writing || s.removing) && in_coroutine()) sched::wait(s.written);
}

void PrivateFileSaver::finish() {
  State& s = *state_;
  if (!s.waiting || s.closed) return;
  const std::uint64_t number = s.handed;
  const std::string content = std::move(*s.waiting);
  s.waiting.reset();
  if (const std::exception_ptr error = s.disk->write(s.path, number, content))
    VIMO_WARNING("%s was not saved: %s", s.path.string(), vimo::exception_string(error));
  s.done = std::max(s.done, number);
  s.written.signal();
}

void PrivateFileSaver::remove() {
  State& s = *state_;
  s.waiting.reset();
  const std::uint64_t number = ++s.handed;
  s.removing = true;
  vimo::SafeFinally ended([&s] {
    s.removing = false;
    s.written.signal();
  });
  while (s.writing && in_coroutine()) sched::wait(s.written);
  run_job([disk = s.disk, path = s.path, number] {
    std::lock_guard<std::mutex> lock(disk->mutex);
    disk->newest = std::max(disk->newest, number);
    boost::system::error_code error;
    bfs::remove(path, error);
    if (error) VIMO_WARNING("cannot remove %s: %s", path.string(), error.message());
  });
  s.done = std::max(s.done, number);
}

}  // namespace engine
