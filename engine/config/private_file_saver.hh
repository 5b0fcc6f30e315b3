#pragma once
// One private file saved again and again, off the scheduler's thread.
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

namespace engine {

/// PrivateFileSaver is the writer of one private file (write_private_file)
/// whose content changes often: every write runs on the background pool, so
/// the scheduler's thread goes on with its other coroutines while the disk
/// syncs. At most one write of the file runs at a time; content handed over
/// meanwhile waits, and newer content replaces it, so the latest is written
/// next and the states in between are skipped.
///
///     PrivateFileSaver saver(directory / "record.json");
///     saver.save(record.dump());   // back once it, or newer content, is on disk
///
/// Scheduler thread only; a coroutine calls it.
class PrivateFileSaver {
 public:
  explicit PrivateFileSaver(boost::filesystem::path path);
  /// A write still running goes on to its end without it; nothing waiting
  /// is written any more.
  ~PrivateFileSaver();
  PrivateFileSaver(const PrivateFileSaver&) = delete;
  PrivateFileSaver& operator=(const PrivateFileSaver&) = delete;

  /// Hands `content` over and returns once it, or content handed over
  /// after it, is on disk (suspends). Raises the error of the write that
  /// should have put it there; the old content then stays.
  void save(std::string content);
  /// Hands `content` over and returns at once (never suspends): a
  /// coroutine of its own writes it, unless newer content comes first. A
  /// failed write is logged. Outside a scheduler the write is made at once.
  void post(std::string content);
  /// Returns once everything handed over so far is on disk, or failed to
  /// get there (suspends; at once when nothing waits). Raises nothing: a
  /// failed write was logged, and save() raises it to its own caller.
  void flush();
  /// Writes what waits at once, on the calling thread, after the write in
  /// flight (blocks; never suspends); a failure is logged. For an owner
  /// about to go that must not lose content it handed over.
  void finish();
  /// Drops what waits to be written and removes the file once the write
  /// in flight has ended (suspends): nothing handed over before it lands
  /// afterwards. A missing file is no error; a failure is logged.
  void remove();
  const boost::filesystem::path& path() const;

 private:
  /// What the saver shares with the coroutine that writes posted content
  /// and with the pool's jobs, which may outlive it.
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace engine
