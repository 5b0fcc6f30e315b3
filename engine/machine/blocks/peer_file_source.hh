#pragma once
// engine/machine/peer/: the machines that send to and receive from another
// device, their sending file source, sealed blocks and the stored copy's seam.
//
// The sending side of a peer transfer's files: its listing
// (peer_file_source_listing.cc), its saved record with the sealed key
// (peer_file_source_record.cc) and the reading of its blocks.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>

#include "crypto/bytes.hh"
#include "crypto/ciphers/block_key.hh"
#include "crypto/ciphers/secret_key.hh"
#include "crypto/identity/key_pair.hh"
#include "crypto/keys/public_key.hh"
#include "engine/config/journaled_record.hh"
#include "engine/config/set_aside_files.hh"
#include "engine/machine/blocks/block_source.hh"
#include "engine/machine/text_table.hh"
#include "net/framing/packet.hh"
#include "sched/sync/barrier.hh"
#include "vimo/core/exception.hh"
#include "vimo/ids/version.hh"

struct stat;

namespace net {
struct PeerProcedures;
struct RawResult;
}  // namespace net
namespace vimo {
namespace serialization {
class ObjectWriter;
}  // namespace serialization
}  // namespace vimo

namespace engine {
namespace machine {

/// SourceFileError is a file being sent that is gone, unreadable or was
/// changed since it was added: the transfer is canceled with its text.
class SourceFileError : public vimo::Error {
 public:
  explicit SourceFileError(const std::string& message);
};

/// A file's modification time in nanoseconds, as a file source records it.
std::int64_t modified_ns(const struct stat& st);
/// A file's status change time in nanoseconds, as a file source records it.
std::int64_t changed_ns(const struct stat& st);

/// SentFile is one file of a sending file source.
struct SentFile {
  /// The folder it was chosen relative to, and the folder of its path
  /// below that (with the '/' that ends it; empty at the top): numbers
  /// of texts that many files share (FileSource::root_of, relative_of).
  std::uint32_t root = 0;
  std::uint32_t folder = 0;
  /// The last component of its path.
  std::string leaf;
  std::uint64_t size = 0;
  /// Modification time (nanoseconds) when it was added.
  std::int64_t modified = 0;
  /// Status change time (nanoseconds) and inode when it was added: a
  /// rewrite that puts the old modification time back still moves the
  /// change time, and a file put in its place has another inode. 0 in
  /// entries of snapshots that did not keep them: then only the size and
  /// the modification time are compared.
  std::int64_t changed = 0;
  std::uint64_t inode = 0;
  /// Bytes the receiver has acknowledged.
  std::uint64_t progress = 0;
  /// Bytes from the file's start that were handed out, at least: what the
  /// receiver acknowledges counts only up to it, so that a receiver cannot
  /// make this side show more than it sent.
  std::uint64_t sent = 0;
  /// Bytes from the file's start that are certainly in the stored copy: an
  /// interrupted upload resumes there. Apart from `progress`, which a
  /// direct transfer raises to what the receiver acknowledged: a receiver
  /// that comes back reads the stored copy from what its own record holds,
  /// which may be less.
  std::uint64_t stored = 0;
};

/// FileSource is the sending side of one peer transfer: the files the user
/// chose (regular files only, folders walked, other kinds skipped with a
/// warning; a folder that holds a link anywhere below it goes as one tar
/// archive, written beside the snapshot, so that its links arrive as
/// links), the transfer's content key, with which every
/// block leaves encrypted, and how far the receiver got. It keeps all of it
/// in a snapshot file, the key sealed for this user's own key pair, so that
/// a restarted transfer continues with the same files, key and progress;
/// a save writes the lines of the files whose progress changed since the
/// one before (a JournaledRecord), so that its cost follows what was sent
/// in between, not the files sent before.
/// A file that changed since it was added (size, modification or status
/// change time, or inode) is refused rather than sent. File reads and encryption run on the
/// background pool.
///
/// Engine thread only.
class FileSource {
 public:
  /// Loads the snapshot at `snapshot` when there is one; an unreadable one
  /// is logged, moved aside (into `set_aside` when given) and replaced by a
  /// fresh file set and key (saved at once).
  FileSource(const crypto::KeyPair& own, const boost::filesystem::path& snapshot,
             SetAsideFiles* set_aside = nullptr);
  ~FileSource();
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  /// Adds a file or a folder's files (suspends while a folder with links
  /// is archived). Raises vimo::Error for a missing path, and the archive's
  /// errors.
  void add_path(const std::string& path);
  std::uint64_t file_count() const { return files_.size(); }
  std::uint64_t total_size() const { return total_size_; }
  std::uint64_t file_size(std::uint32_t id) const;
  std::string relative_path(std::uint32_t id) const;
  FileList files() const;
  FileSetInfo info() const;
  /// The answers to the file set and file list calls (the forms of info()
  /// and files()), written from the entries into a packet of their exact
  /// size: a large set is never held as a FileSetInfo beside them.
  net::RawResult file_set_answer() const;
  net::RawResult file_list_answer() const;
  /// file_set_digest(info()), digested from the entries as their form is
  /// written.
  crypto::Bytes files_digest() const;
  static vimo::Version version();
  /// Answers the version call with `older` from now on, serving as a
  /// sender at that version: its receivers then ask only for what such a
  /// sender knows (a test across versions; before install).
  void answer_version(const vimo::Version& older) { answered_version_ = older; }
  /// Never answers the calls of `call` from now on ("version", "file_set"
  /// or "blocks"; empty: answers all), while the rest is served: a peer
  /// that holds a transfer without going silent (a test of the
  /// receiver's call limit; before install).
  void hold(const std::string& call) { held_ = call; }
  const std::string& held() const { return held_; }
  const std::vector<SentFile>& entries() const { return files_; }
  /// The folder `file` was chosen relative to, and its path below it ('/').
  const std::string& root_of(const SentFile& file) const { return roots_[file.root]; }
  std::string relative_of(const SentFile& file) const { return folders_[file.folder] + file.leaf; }

  void set_peer_key(const crypto::PublicKey& key);
  bool has_peer_key() const { return peer_key_ != nullptr; }
  /// The content key sealed for the peer's key; raises without one.
  crypto::Bytes encrypted_key() const;

  /// One block of `size` bytes at `offset` (shorter at the end), encrypted
  /// with the content key (suspends: runs on the background pool). Raises
  /// SourceFileError for a missing, unreadable or changed file, and
  /// vimo::Error for a size past the largest block or an unknown id.
  crypto::Bytes read_encrypted(std::uint32_t id, std::uint64_t offset, std::uint64_t size);
  /// The same, recording that everything before the block arrived.
  crypto::Bytes read_encrypted_tracked(std::uint32_t id, std::uint64_t offset, std::uint64_t size);
  /// The same, raising the progress to the receiver's `acknowledged` total
  /// as far as the blocks handed out reach.
  crypto::Bytes read_encrypted_acknowledged(std::uint32_t id, std::uint64_t offset,
                                            std::uint64_t size, std::uint64_t acknowledged);
  /// The content key sealed for the peer's key with this side's signature
  /// over it for `transaction_id` and the file set (sealed_blocks.hh);
  /// raises without a peer key.
  crypto::Bytes key_statement(const std::string& transaction_id) const;
  /// One block sealed with authenticated encryption under the content key,
  /// bound to its file and offset, as the whole answer of the call (the
  /// sealed bytes start at sealed_offset: suspends, read and sealed on the
  /// pool); the progress rises to the `acknowledged` total as with
  /// read_encrypted_acknowledged. Raises as read_encrypted. With `frame`,
  /// the digest of the frame the answer goes in after that head is taken
  /// in the same job (net::digest_ahead), or, when `bare`, the frame goes
  /// without one (net::leave_undigested).
  net::RawResult read_sealed(std::uint32_t id, std::uint64_t offset, std::uint64_t size,
                             std::uint64_t acknowledged,
                             const boost::optional<net::FrameHead>& frame = boost::none,
                             bool bare = false);
  /// The blocks of several files, each of at most `size` bytes (the rest
  /// of its file) at its offset, as one answer: a u32 count, then each
  /// block as read_sealed seals it, in the order asked (suspends: read and
  /// sealed on the pool when they are large enough); the progress rises
  /// as with read_sealed. With `frame`, the answer goes in a frame after
  /// that head without a digest (net::leave_undigested). Raises as
  /// read_encrypted, and vimo::Error for no blocks, more than
  /// limits::blocks_per_call or more bytes in all than the largest block.
  net::RawResult read_sealed_files(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& asks,
                                   std::uint64_t size, std::uint64_t acknowledged,
                                   const boost::optional<net::FrameHead>& frame = boost::none);
  /// Where the sealed bytes of a read_sealed answer of `plain` bytes start.
  static std::size_t sealed_offset(std::uint64_t plain);
  /// Everything before `offset` of file `id` is in the stored copy, and
  /// every file before it (an id past the last: all of it).
  void mark_stored(std::uint32_t id, std::uint64_t offset);
  /// The receiver reports that everything arrived: each file's progress
  /// becomes what was handed out of it.
  void finished();
  float progress() const;
  std::uint64_t transferred() const { return transferred_; }
  /// Bytes written to the snapshot so far: what its saves cost.
  std::uint64_t snapshot_bytes() const { return record_.bytes_written(); }
  /// Writes the snapshot and waits until it is on disk (suspends; a
  /// fresh source has none until the first save).
  void save();
  /// Hands the snapshot to the pool to be written, without waiting (never
  /// suspends).
  void save_later();
  /// Removes the snapshot once a write of it in flight has ended
  /// (suspends).
  void remove_snapshot();
  /// Serves the procedures of a direct transfer from this source on
  /// `procedures`, signing the transfer key for `transaction_id`.
  void install(net::PeerProcedures& procedures, const std::string& transaction_id);

  /// Open once the receiver reported the end of the transfer.
  sched::Barrier finished_barrier;

 private:
  /// Takes the files and key of a snapshot of the older form (one
  /// document); raises what the text does not hold.
  void load(const std::string& text);
  /// Takes the key of a snapshot's head, and a file of one of its lines;
  /// raise what they do not hold.
  void load_head(const std::string& text);
  void load_line(const std::string& text);
  /// The snapshot's form for its journal: the sealed key as its head, a
  /// line per file.
  JournaledRecord::Form snapshot_form();
  std::string snapshot_line(std::size_t index) const;
  /// Raises the progress of file `id` to `to`, keeping the sum, and marks
  /// it for the next save.
  void raise_progress(std::uint32_t id, std::uint64_t to);
  void add(const boost::filesystem::path& root, const boost::filesystem::path& relative);
  void add(std::uint32_t root, const std::string& relative);
  /// Writes the forms of info() and files() from the entries, and the pair
  /// of entry `id` (its relative path and size).
  void write_file_set(vimo::serialization::ObjectWriter& out) const;
  void write_file_list(vimo::serialization::ObjectWriter& out) const;
  void write_entry(vimo::serialization::ObjectWriter& out, std::uint32_t id) const;
  /// Sets the relative path of `file`.
  void set_relative(SentFile& file, const std::string& relative);
  void add_archive(const boost::filesystem::path& folder);
  void acknowledge(std::uint64_t total);
  /// Notes that `[offset, end)` of file `id` was handed out.
  void note_sent(std::uint32_t id, std::uint64_t offset, std::uint64_t end);
  /// Saves the snapshot when enough was handed out or time passed since
  /// the last save, on the pool without waiting.
  void save_now_and_then();
  int open_file(std::uint32_t id);
  void close_files();
  struct ReadJob;
  /// A job that reads `size` bytes (shorter at the end) of file `id` at
  /// `offset` on the pool, after the checks; raises as read_encrypted.
  std::shared_ptr<ReadJob> read_job(std::uint32_t id, std::uint64_t offset, std::uint64_t size);

  const crypto::KeyPair* own_;
  boost::filesystem::path snapshot_;
  JournaledRecord record_;
  crypto::SecretKey content_key_;
  crypto::BlockKey block_key_;
  vimo::Version answered_version_ = version();
  std::string held_;
  sched::Barrier never_;
  /// Waits for ever when the calls of `call` are held.
  void hold_if(const char* call);
  std::unique_ptr<crypto::PublicKey> peer_key_;
  std::vector<SentFile> files_;
  /// The folders the files were chosen relative to, and the folders of
  /// their paths below them, once each.
  TextTable roots_;
  TextTable folders_;
  /// The sums of the files' sizes and progress; the files before
  /// `acknowledged_from_` are whole, and those before `stored_from_` whole
  /// in the stored copy.
  std::uint64_t total_size_ = 0;
  std::uint64_t transferred_ = 0;
  std::uint32_t acknowledged_from_ = 0;
  std::uint32_t stored_from_ = 0;
  /// Open files by id, with the read count at their last use.
  std::map<std::uint32_t, std::pair<int, std::uint64_t>> open_;
  std::uint64_t reads_ = 0;
  /// Ranges handed out past each file's `sent`, start to end, disjoint;
  /// at most limits::sent_ranges_max per file are kept.
  std::map<std::uint32_t, std::map<std::uint64_t, std::uint64_t>> ahead_;
  std::uint64_t unsaved_bytes_ = 0;
  std::chrono::steady_clock::time_point saved_at_;
};

}  // namespace machine
}  // namespace engine
