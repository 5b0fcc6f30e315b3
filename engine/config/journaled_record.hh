#pragma once
// An owner's record of numbered entries, saved by what changed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "engine/config/record_journal.hh"
#include "engine/config/set_aside_files.hh"

namespace engine {

/// JournaledRecord keeps an owner's record of numbered entries (the files
/// of a transfer) in a RecordJournal: the owner says which entries changed
/// (touch), and a save appends the lines of those alone; once the journal
/// has grown past the base, a save writes a new base of every entry
/// instead, a chunk of entries per job. The lines are made on the calling
/// thread, from the owner's entries as they are then; the disk work runs
/// on the background pool, one write at a time.
///
///     JournaledRecord record(directory / "record", form);
///     record.touch(7);   // entry 7 changed
///     record.save();     // back once its line is on disk
///
/// Scheduler thread only; `save` and `remove` suspend.
class JournaledRecord {
 public:
  /// How the owner's entries read as lines, asked on the scheduler's
  /// thread while the record lives.
  struct Form {
    /// The owner's head object's text (what every entry shares).
    std::function<std::string()> head;
    /// How many entries there are, and the line of entry `i` as it is now
    /// (a JSON object's text; empty: the record holds nothing of it):
    /// `whole` for a new base, else what changed since its last line (a
    /// line may tell only that, as long as the lines before it hold the
    /// rest). A failed write of a journal's lines is followed by a new
    /// base, so a line that was not written is never built on.
    std::function<std::size_t()> count;
    std::function<std::string(std::size_t, bool whole)> line;
  };

  JournaledRecord(boost::filesystem::path path, Form form);
  /// A write in flight goes on to its end; nothing waiting is written.
  ~JournaledRecord();
  JournaledRecord(const JournaledRecord&) = delete;
  JournaledRecord& operator=(const JournaledRecord&) = delete;

  /// Reads the record (RecordJournal::read) and hands it to `reader`;
  /// false when there is none. One that cannot be read, or that `reader`
  /// refuses by raising, is logged, moved aside (with its journal) as
  /// `what`, into `set_aside` when given, and false is returned.
  bool read(const RecordJournal::Reader& reader, const std::string& what, SetAsideFiles* set_aside);
  /// Entry `entry` changed: the next save writes its line.
  void touch(std::size_t entry);
  /// Every entry changed (the next save writes a new base).
  void touch_all();
  /// Adds `line` (a JSON object's text) after the entries' lines of the
  /// next save.
  void note(std::string line);
  /// Writes what changed and returns once it is on disk (suspends).
  /// Raises the write's error; what it was to write is kept for the next
  /// save.
  void save();
  /// Starts a save without waiting (never suspends): a coroutine of its
  /// own writes, or the write in flight takes it up when it is done. A
  /// failure is logged.
  void post();
  /// Appends what changed at once on the calling thread, after the write
  /// in flight (blocks, never suspends): for a change that must be on disk
  /// before the caller goes on and that cannot wait for the pool (while
  /// the record's first base is still being written, the lines follow it
  /// once it is in place). Raises the write's error.
  void write_now();
  /// Removes the record once the write in flight has ended (suspends);
  /// nothing touched before is written any more.
  void remove();
  /// Bytes written to the record's files so far (a measure of the work of
  /// its saves).
  std::uint64_t bytes_written() const;
  const boost::filesystem::path& path() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace engine
