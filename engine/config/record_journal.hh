#pragma once
// A record of many entries on disk: a base and a journal of what changed.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace engine {

/// RecordJournal is the form on disk of a record of many entries (the files
/// of a transfer) that changes a few entries at a time: a base at `path`
/// that holds every entry, and a journal beside it (`path` with
/// ".journal" added) to which a save appends only the lines of what
/// changed, and syncs them. Now and then the owner writes the base anew
/// from every entry (compacts it) and the journal starts over, so that
/// what a save writes follows what changed in it, and a compaction, which
/// writes no more than what was appended since the one before, is spread
/// over the saves that made it due.
///
/// Both files are lines, each a JSON object's text, a space and the CRC-32
/// of that text in eight hex digits. The base: the line `tolvane record 2`,
/// a head line {"generation": G, "head": the owner's head}, one line per
/// entry, and {"end": the entry count}. The journal: {"generation": G},
/// then the appended lines, which follow the base of that generation only:
/// a journal of another generation (left by a compaction cut short after
/// its base was in place) is ignored, and the first line that is cut short
/// or damaged (the tail of an append a crash cut off) ends the journal; it
/// is cut away before the next append. A base is written beside the old
/// one, synced, renamed over it and its folder synced, before its journal
/// starts. A file at `path` that does not begin with the first line is a
/// record of the older form: one JSON document, read whole.
///
/// Blocking file calls, from any thread; a mutex keeps them one at a time.
class RecordJournal {
 public:
  explicit RecordJournal(boost::filesystem::path path);
  ~RecordJournal();
  RecordJournal(const RecordJournal&) = delete;
  RecordJournal& operator=(const RecordJournal&) = delete;

  /// What a read hands the owner, in order.
  struct Reader {
    /// The whole text of a record of the older form (nothing else is
    /// called then).
    std::function<void(const std::string&)> whole;
    /// The text of the base's head (the owner's head object).
    std::function<void(const std::string&)> head;
    /// The text of each entry line of the base, then of each whole line of
    /// the journal that follows it.
    std::function<void(const std::string&)> line;
  };
  /// Reads the record; false when there is none. An interrupted
  /// replacement of the base is repaired first. Raises vimo::Error for a
  /// base that is damaged or of no known form, and what `reader` raises.
  bool read(const Reader& reader);

  /// Appends `lines` (JSON objects' texts without a line break) to the
  /// journal and syncs it. Raises vimo::Error when it cannot: what was
  /// appended before stays, and so may some of `lines`. Only after a base
  /// of this form exists (read, or put in place by commit_base).
  void append(const std::vector<std::string>& lines);

  /// A new base: begun with the owner's `head`, filled with entry lines,
  /// then put in place with `after`, the lines of the entries that changed
  /// while it was written, as they are when the owner hands them over
  /// (newer than the base's own lines of them); hand_over_after() marks
  /// that moment. What is appended meanwhile goes into the old journal at
  /// once, and what is appended after that moment is carried into the new
  /// one too, after `after`. Raise vimo::Error when the file system
  /// refuses; abandon_base then drops what was begun and the old base and
  /// journal stay.
  void begin_base(const std::string& head);
  void add_to_base(const std::vector<std::string>& lines);
  void hand_over_after();
  void commit_base(const std::vector<std::string>& after);
  void abandon_base();

  /// Whether the next save should write a new base: there is none of this
  /// form, or the journal has grown past the base (and past a floor, so
  /// that a small record is not compacted at every save).
  bool compaction_due() const;
  /// Whether a base of this form is in place.
  bool has_base() const;
  /// Bytes written to either file since the journal was made (a measure
  /// of the work of saving).
  std::uint64_t bytes_written() const;
  /// Removes the base, the journal and a base being written; a missing
  /// file is no error, a failure is logged.
  void remove();
  const boost::filesystem::path& path() const { return path_; }
  const boost::filesystem::path& journal_path() const { return journal_path_; }

 private:
  /// Opens the journal for appending: cut back to its last whole line, or
  /// made anew (synced with its folder) when it does not follow the base.
  void open_journal();
  /// Writes `text` whole at the end of `fd`; raises naming `file`.
  void write_all(int fd, const std::string& text, const boost::filesystem::path& file);
  void close_journal();
  /// Appends `lines` to the journal (opened as needed) and syncs it.
  void append_synced(const std::vector<std::string>& lines);

  const boost::filesystem::path path_;
  const boost::filesystem::path journal_path_;
  const boost::filesystem::path base_new_path_;
  mutable std::mutex mutex_;
  /// The generation of the base in place; 0: none of this form.
  std::uint64_t generation_ = 0;
  std::uint64_t base_bytes_ = 0;
  std::uint64_t journal_bytes_ = 0;
  /// Whether the journal follows the base in place, and where its last
  /// whole line ends.
  bool journal_follows_ = false;
  int journal_fd_ = -1;
  /// A base being written: its descriptor, bytes, entries, and the lines
  /// appended meanwhile.
  int base_fd_ = -1;
  std::uint64_t new_base_bytes_ = 0;
  std::uint64_t new_base_entries_ = 0;
  std::vector<std::string> carried_;
  std::uint64_t written_ = 0;
};

/// The line of `text` as RecordJournal writes it, with its CRC-32 and the
/// line break; and the text of such a line (given without the break):
/// false when its CRC-32 does not hold (a torn or damaged line).
std::string journal_line(const std::string& text);
bool journal_text(const std::string& line, std::string& text);

}  // namespace engine
