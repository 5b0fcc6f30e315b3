/*
 * Keeps a record as a base file of all entries plus a journal of later lines, each line after the
 * base's first carrying its own checksum. A generation number in both heads ties a journal to its
 * base. Appends go to the journal and are synced; a new base is built beside the old one by
 * begin_base, add_to_base and commit_base, which renames it into place and starts a new journal.
 * Lines appended meanwhile are also held in carried_ for that journal. The public calls lock
 * mutex_, and the private helpers count on it being held.
 */
#include "engine/config/record_journal.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include <boost/filesystem/operations.hpp>
#include <nlohmann/json.hpp>

#include "engine/config/private_files.hh"
#include "engine/limits.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/atomic_file.hh"
#include "vimo/fs/sync.hh"

VIMO_LOG_COMPONENT("engine.RecordJournal");

namespace engine {

namespace bfs = boost::filesystem;
using json = nlohmann::json;

namespace {
constexpr const char* first_line = "tolvane record 2";
constexpr const char* end_word = "end ";
constexpr const char* journal_suffix = ".journal";
constexpr const char* new_suffix = "new";
constexpr std::size_t crc_digits = 8;
constexpr mode_t record_mode = 0600;

std::string crc_text(const std::string& text) {
  const uLong crc =
      ::crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  char out[crc_digits + 1];
  // Zero padding keeps the checksum at eight digits, which journal_text relies on to find it:
  // 0x1a2b becomes "00001a2b".
  std::snprintf(out, sizeof out, "%08lx", static_cast<unsigned long>(crc & 0xFFFFFFFFul));
  return out;
}

[[noreturn]] void raise_errno(const char* what, const bfs::path& file, int error) {
  throw vimo::Error(
      vimo::format_string("cannot %s %s: %s", what, file.string(), std::strerror(error)));
}

void sync_file(int fd, const bfs::path& file) {
  // EINVAL is what fdatasync gives for a file that does not support syncing, so it is not treated
  // as a failed write.
  if (::fdatasync(fd) != 0 && errno != EINVAL) raise_errno("sync", file, errno);
}

/// Reads the next line of `in` into `text`: false at the end, and for a
/// last line without its break (cut short).
bool next_line(std::istream& in, std::string& text) {
  // getline also succeeds on a last line without its break but then sets eof, which is how a cut
  // line is told from a whole one: "abc" at the end gives false, "abc" with its break gives true.
  if (!std::getline(in, text)) return false;
  return !in.eof();
}
}  // namespace

// The text must hold no line break, or it would be read back as two lines that both fail their
// checksum.
std::string journal_line(const std::string& text) { return text + ' ' + crc_text(text) + '\n'; }

// Undoes journal_line, with the break already taken off. It measures from the end, so the text may
// hold spaces: in a line of 12 characters the space is at index 3 and the text is the first three.
// The size is tested first so that the subtractions cannot wrap. `text` is overwritten even when
// the checksum does not match.
bool journal_text(const std::string& line, std::string& text) {
  if (line.size() < crc_digits + 1 || line[line.size() - crc_digits - 1] != ' ') return false;
  text.assign(line, 0, line.size() - crc_digits - 1);
  return line.compare(line.size() - crc_digits, crc_digits, crc_text(text)) == 0;
}

RecordJournal::RecordJournal(bfs::path path)
    : path_(std::move(path)),
      journal_path_(path_.string() + journal_suffix),
      base_new_path_(vimo::fs::sibling_path(path_, new_suffix)) {}

RecordJournal::~RecordJournal() {
  close_journal();
  if (base_fd_ >= 0) {
    ::close(base_fd_);
    ::unlink(base_new_path_.c_str());
  }
}

bool RecordJournal::read(const Reader& reader) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Reset before anything can raise: after a failed read generation_ stays 0, so append refuses
  // and compaction_due asks for a new base.
  close_journal();
  generation_ = 0;
  journal_follows_ = false;
  // What an interrupted replacement left (of this form or the older one)
  // is repaired first.
  vimo::fs::AtomicFile file(path_);
  boost::system::error_code error;
  if (!file.exists()) {
    // A journal without its base follows nothing.
    bfs::remove(journal_path_, error);
    return false;
  }
  std::ifstream in(path_.string(), std::ios::binary);
  if (!in) raise_errno("read", path_, errno);
  // The older form is one document of any size on one line: only the
  // first bytes tell the forms apart.
  std::string line(std::strlen(first_line) + 1, '\0');
  in.read(&line[0], static_cast<std::streamsize>(line.size()));
  // A file shorter than the marker fails the read and so counts as the older form too.
  if (!in || line != std::string(first_line) + '\n') {
    // The older form: one document, as large as the record was; it was
    // written by this program, so no size makes it unreadable.
    in.close();
    // generation_ stays 0 here, so compaction_due holds and the record's next base is written in
    // the newer form.
    reader.whole(read_private_file(path_, std::numeric_limits<std::uint64_t>::max()));
    return true;
  }
  std::string text;
  if (!next_line(in, line) || !journal_text(line, text))
    throw vimo::Error(vimo::format_string("%s has a damaged head", path_.string()));
  // Parsing without exceptions gives a discarded value for bad JSON, which the is_object test
  // below refuses.
  const json head = json::parse(text, nullptr, false);
  if (!head.is_object() || !head.contains("generation") ||
      !head.at("generation").is_number_unsigned() || !head.contains("head"))
    throw vimo::Error(vimo::format_string("%s has a head of no known form", path_.string()));
  const std::uint64_t generation = head.at("generation").get<std::uint64_t>();
  reader.head(head.at("head").dump());
  std::uint64_t entries = 0;
  for (;;) {
    // Unlike the journal, a base has no tolerable tail: it is put in place only when complete, so
    // a line that is cut or fails its checksum raises.
    if (!next_line(in, line) || !journal_text(line, text))
      throw vimo::Error(
          vimo::format_string("%s is damaged after %s entries", path_.string(), entries));
    if (text.compare(0, std::strlen(end_word), end_word) == 0) {
      // The closing count catches whole lines that went missing, which the checksums cannot show:
      // after three entries the text must be "end 3".
      if (text != end_word + std::to_string(entries))
        throw vimo::Error(vimo::format_string("%s ends at the wrong count", path_.string()));
      break;
    }
    reader.line(text);
    ++entries;
  }
  const auto base_bytes = static_cast<std::uint64_t>(in.tellg());
  in.close();
  // What the read finds is taken only once it is all read: a reader that
  // refuses a line leaves this journal as one with no base.
  bool follows = false;
  std::uint64_t journal_bytes = 0;
  std::uint64_t lines = 0;
  std::ifstream journal(journal_path_.string(), std::ios::binary);
  // Only a journal of this base's generation follows it.
  if (journal && next_line(journal, line) && journal_text(line, text) &&
      text == json{{"generation", generation}}.dump()) {
    follows = true;
    journal_bytes = static_cast<std::uint64_t>(journal.tellg());
    // Reading stops at the first cut or damaged line, and journal_bytes stays at the end of the
    // last good one. If good lines end at bytes 40 and 90 and a torn one runs to 120, it is 90,
    // and open_journal later cuts the file there.
    while (next_line(journal, line) && journal_text(line, text)) {
      reader.line(text);
      journal_bytes = static_cast<std::uint64_t>(journal.tellg());
      ++lines;
    }
  } else if (journal) {
    VIMO_LOG(2, "%s does not follow %s: ignored", journal_path_.string(), path_.string());
  }
  generation_ = generation;
  base_bytes_ = base_bytes;
  journal_follows_ = follows;
  journal_bytes_ = journal_bytes;
  VIMO_LOG(2, "%s: %s entries and %s lines of its journal", path_.string(), entries, lines);
  return true;
}

void RecordJournal::write_all(int fd, const std::string& text, const bfs::path& file) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    // A write may take only part of the text: of 100 bytes it may take 60, and the loop then
    // offers the other 40. An interrupted call is repeated.
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raise_errno("write", file, errno);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  written_ += text.size();
}

void RecordJournal::close_journal() {
  if (journal_fd_ >= 0) ::close(journal_fd_);
  journal_fd_ = -1;
}

// Makes journal_fd_ ready for appending. A journal that follows the present base is reopened and
// cut to journal_bytes_; otherwise a new one is started, discarding whatever an older generation
// left under that name.
void RecordJournal::open_journal() {
  if (journal_fd_ >= 0) return;
  if (journal_follows_) {
    const int fd = ::open(journal_path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) raise_errno("open", journal_path_, errno);
    // A tail that a crash or a failed append left is cut away.
    if (::ftruncate(fd, static_cast<off_t>(journal_bytes_)) != 0 || ::lseek(fd, 0, SEEK_END) < 0) {
      // Saved first, because close may change errno.
      const int e = errno;
      ::close(fd);
      raise_errno("cut back", journal_path_, e);
    }
    journal_fd_ = fd;
    return;
  }
  const int fd =
      ::open(journal_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, record_mode);
  if (fd < 0) raise_errno("create", journal_path_, errno);
  journal_fd_ = fd;
  try {
    const std::string head = journal_line(json{{"generation", generation_}}.dump());
    write_all(fd, head, journal_path_);
    sync_file(fd, journal_path_);
    // Syncing the file does not cover its name; the directory is synced so that the new journal is
    // still found after a crash.
    vimo::fs::sync_directory(journal_path_.parent_path());
    journal_bytes_ = head.size();
    // Set only once the head is on disk. If an earlier step raises, the flag stays false and the
    // next call starts the journal again from nothing.
    journal_follows_ = true;
  } catch (...) {
    close_journal();
    throw;
  }
}

void RecordJournal::append(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (generation_ == 0)
    throw vimo::Error(vimo::format_string("%s has no base to append to", path_.string()));
  append_synced(lines);
  // While a new base is being built, the line goes into the present journal, which commit_base
  // will replace, so a copy is kept for the next one.
  if (base_fd_ >= 0) carried_.insert(carried_.end(), lines.begin(), lines.end());
}

void RecordJournal::append_synced(const std::vector<std::string>& lines) {
  std::string text;
  // All lines go out as one text with one sync, so many changes cost a single wait for the disk.
  for (const auto& l : lines) text += journal_line(l);
  try {
    open_journal();
    write_all(journal_fd_, text, journal_path_);
    sync_file(journal_fd_, journal_path_);
  } catch (...) {
    // Reopened and cut back to its last whole line by the next append.
    close_journal();
    throw;
  }
  // Counted only after the sync, so a failed append leaves the length at the last good line, which
  // is where open_journal cuts.
  journal_bytes_ += text.size();
}

// Starts a new base in a file beside the present one, dropping any unfinished one. The present
// base and journal stay in use until commit_base. `head` must be valid JSON, as it is pasted into
// the line unparsed.
void RecordJournal::begin_base(const std::string& head) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (base_fd_ >= 0) {
    ::close(base_fd_);
    base_fd_ = -1;
  }
  make_private_directories(path_.parent_path());
  base_fd_ = ::open(base_new_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, record_mode);
  if (base_fd_ < 0) raise_errno("create", base_new_path_, errno);
  carried_.clear();
  new_base_entries_ = 0;
  // The head names the next generation, but generation_ itself moves only in commit_base: with 4
  // in use the new base says 5, and appends go on in the journal of 4.
  const std::string text = std::string(first_line) + '\n' +
                           journal_line("{\"generation\":" + std::to_string(generation_ + 1) +
                                        ",\"head\":" + head + "}");
  write_all(base_fd_, text, base_new_path_);
  new_base_bytes_ = text.size();
}

// May be called many times for one base; the lock is released in between, so appends can run
// between chunks. Nothing is synced until commit_base.
void RecordJournal::add_to_base(const std::vector<std::string>& lines) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (base_fd_ < 0) throw vimo::Error("no base is being written");
  std::string text;
  for (const auto& l : lines) text += journal_line(l);
  write_all(base_fd_, text, base_new_path_);
  new_base_bytes_ += text.size();
  new_base_entries_ += lines.size();
}

void RecordJournal::hand_over_after() {
  std::lock_guard<std::mutex> lock(mutex_);
  // What was appended so far is in the owner's `after` lines as it is now.
  carried_.clear();
}

void RecordJournal::commit_base(const std::vector<std::string>& after) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (base_fd_ < 0) throw vimo::Error("no base is being written");
  const std::string end = journal_line(end_word + std::to_string(new_base_entries_));
  write_all(base_fd_, end, base_new_path_);
  new_base_bytes_ += end.size();
  // The content must be on disk before the rename, or a crash could leave the record's name on a
  // file that is not all there.
  sync_file(base_fd_, base_new_path_);
  const int fd = base_fd_;
  // Cleared before the close is checked, so that neither abandon_base nor the destructor closes
  // the same descriptor again.
  base_fd_ = -1;
  if (::close(fd) != 0) raise_errno("close", base_new_path_, errno);
  if (::rename(base_new_path_.c_str(), path_.c_str()) != 0)
    raise_errno("put in place", base_new_path_, errno);
  // In place before its journal starts: a journal that names this
  // generation never follows an older base.
  vimo::fs::sync_directory(path_.parent_path());
  ++generation_;
  base_bytes_ = new_base_bytes_;
  close_journal();
  journal_follows_ = false;
  // Order matters, as read hands lines over in file order: the owner's `after` lines come first,
  // then those appended since hand_over_after.
  std::vector<std::string> lines = after;
  lines.insert(lines.end(), carried_.begin(), carried_.end());
  carried_.clear();
  // Opened even when there are no lines, so the old generation's journal is replaced at once.
  open_journal();
  if (!lines.empty()) append_synced(lines);
}

// Gives up only the unfinished base: generation_, the present base and its journal are untouched,
// and appends go on as before.
void RecordJournal::abandon_base() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (base_fd_ >= 0) ::close(base_fd_);
  base_fd_ = -1;
  carried_.clear();
  ::unlink(base_new_path_.c_str());
}

bool RecordJournal::compaction_due() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Both limits must be passed: with a base of 500 bytes, a journal of 600 is due only if 600 is
  // also over the floor, so a small record is not rewritten every few changes.
  return generation_ == 0 ||
         (journal_bytes_ > limits::journal_floor_bytes && journal_bytes_ > base_bytes_);
}

bool RecordJournal::has_base() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return generation_ != 0;
}

std::uint64_t RecordJournal::bytes_written() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

void RecordJournal::remove() {
  std::lock_guard<std::mutex> lock(mutex_);
  close_journal();
  if (base_fd_ >= 0) ::close(base_fd_);
  base_fd_ = -1;
  carried_.clear();
  // Back to having no base: append raises until a new one is committed, and that one starts again
  // at generation 1.
  generation_ = 0;
  journal_follows_ = false;
  // The journal goes first, so stopping halfway leaves a base that still reads by itself. A failed
  // removal is logged and the other files are still tried.
  for (const bfs::path& p : {journal_path_, path_, base_new_path_}) {
    boost::system::error_code error;
    bfs::remove(p, error);
    if (error) VIMO_WARNING("cannot remove %s: %s", p.string(), error.message());
  }
}

}  // namespace engine
