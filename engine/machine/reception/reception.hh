#pragma once
// The reception of a peer transfer's files: several block readers and one
// writer (reception_pipeline.cc), resumable through a record of what
// arrived (reception_record.cc), each file placed once whole
// (reception_placement.cc).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>

#include "crypto/bytes.hh"
#include "crypto/ciphers/block_key.hh"
#include "crypto/ciphers/secret_key.hh"
#include "crypto/keys/public_key.hh"
#include "engine/config/journaled_record.hh"
#include "engine/config/set_aside_files.hh"
#include "engine/machine/blocks/block_source.hh"
#include "engine/machine/reception/received_names.hh"
#include "engine/machine/text_table.hh"
#include "sched/net/errors.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/channel.hh"
#include "server/records/transaction.hh"
#include "vimo/core/exception.hh"
#include "vimo/ids/version.hh"

namespace engine {
namespace machine {

/// BadBlock is a block or a file list from a sender that does not fit what
/// was asked or announced: refused before it is written.
class BadBlock : public vimo::Error {
 public:
  explicit BadBlock(const std::string& message);
};

/// ReceiveFileError is a failure of this device's file system while
/// receiving (a folder that cannot be made, a write that fails): the
/// transaction is canceled with its text rather than failed.
class ReceiveFileError : public vimo::Error {
 public:
  explicit ReceiveFileError(const std::string& message);
  /// For want of room: the bytes needed (those still to come and the
  /// room that must stay free) and the bytes free.
  ReceiveFileError(const std::string& message, std::uint64_t needed, std::uint64_t free);

  /// Set for want of room, with the two sizes.
  bool no_room = false;
  std::uint64_t needed = 0;
  std::uint64_t free = 0;
};

/// ReceptionRefusal is why this device refuses a reception that met a
/// ReceiveFileError: what the service's record tells both parties, and
/// the words of this device's person, which name the folder.
struct ReceptionRefusal {
  server::Refusal refusal;
  std::string reason;
};

/// The protocol choices a sender's version leads to.
struct PeerProtocol {
  explicit PeerProtocol(const vimo::Version& version);
  /// False below 0.8.3: the sender can only protect blocks with the
  /// transaction's identifier, which is refused.
  bool protected_blocks;
  /// Below 0.8.7 the receiver reports its progress after every block; from
  /// 0.8.7 on it calls finish at the end.
  bool reports_progress;
  bool calls_finish;
  /// From 0.8.9 on: the file list in one call and the acknowledged read.
  bool file_list_call;
  bool acknowledged_read;
  /// From 0.9.25 on: the file set in one call.
  bool file_set_call;
  /// From 0.10.0 on: a signed transfer key and blocks sealed with
  /// authenticated encryption (sealed_blocks.hh).
  bool sealed_blocks;
};

/// BlockRefused is a block that failed its check as often as a reception
/// fetches one again: what carries the blocks changes them. Nothing of it
/// was written; the connection is dropped and made anew.
class BlockRefused : public net::Error {
 public:
  explicit BlockRefused(const std::string& message);
};

/// Digests of pieces of a file as a record keeps them, by the piece's
/// offset: its length and digest.
using PieceDigests = std::map<std::uint64_t, std::pair<std::uint64_t, std::string>>;

/// ReceivedFile is one file of a reception as its record keeps it. A
/// folder of a million files keeps a million of them, so each is small:
/// where it lands is its folder's number and, only where they differ from
/// what they are for most files, its names (Reception::local_of).
struct ReceivedFile {
  /// No local folder: its names are not chosen yet.
  static constexpr std::uint32_t unnamed = 0xffffffff;
  /// The names it lands under where they differ from the usual ones: the
  /// last component of the sender's path, and the partial name of that.
  struct Names {
    /// Empty: the sender's last component.
    std::string name;
    /// Empty: partial_name of the name.
    std::string partial;
  };

  /// The last component of the sender's relative path (the rest is its
  /// folder's: Reception::path_of), and its size.
  std::string leaf;
  std::uint64_t size = 0;
  /// The bytes written in order.
  std::uint64_t progress = 0;
  /// The first `synced` bytes of `progress` are on disk (synced before a
  /// record counts them); `digests` holds the digest of each piece of
  /// them (Reception::piece_bytes from the start, the last one possibly
  /// shorter), which a record read back is checked against.
  std::uint64_t synced = 0;
  std::vector<std::string> digests;
  /// Digests of pieces past `synced`, taken as their blocks were written,
  /// for the round that syncs them instead of reading them back; never in
  /// the record. Null when there are none.
  std::unique_ptr<PieceDigests> written_digests;
  /// The names that are not the usual ones, or null.
  std::unique_ptr<Names> names;
  std::uint32_t id = 0;
  /// The sender's folder (Reception::sender_folders_).
  std::uint32_t sender_folder = 0;
  /// The local folder it lands in below the root (Reception::local_folders_),
  /// or `unnamed`.
  std::uint32_t folder = unnamed;
  /// The first digests that the record holds already: its next line for
  /// the file carries only those after them.
  std::size_t recorded_digests = 0;
  /// Renamed from its partial name into place, and, once the folder that
  /// holds it is synced, settled there: only then does the record say it
  /// is placed (before, it holds the file whole under its partial name's
  /// digests, which a start after a power loss checks the name against).
  bool placed = false;
  bool settled = false;
  /// What the record counts of it is known to be on disk as the record
  /// says: nothing was written into it since a reception's attempt ended
  /// in order (a start reads none of it back).
  bool checked = false;

  bool named() const { return folder != unnamed; }
};

/// Offer is what the person accepted of a transfer, as the service's record
/// shows it: the names of the chosen files and folders (as display_name
/// gives them) and the bytes of them all. The sender's announced files
/// must agree with it.
struct Offer {
  std::vector<std::string> names;
  std::uint64_t total_size = 0;
};

/// Reception receives one transfer's files from a block source into a
/// folder: N readers fetch consecutive blocks at once and write each, once
/// it passed its checks, at its offset (pwrite) into the file's partial
/// name of its own (made exclusively); one writer takes the written blocks
/// in file and offset order, counts them as arrived, and renames each file
/// into place, never over an existing file, once complete. No two files of a
/// reception share a name (LocalNames). The record of what arrived is
/// saved now and then, so a later attempt, also after a restart, resumes
/// at the recorded offsets; a save writes the lines of the files that
/// changed since the one before (a JournaledRecord). A record never counts
/// bytes that are not on disk: what it counts is synced before it is
/// saved, with a digest of each piece; a whole file is recorded so
/// (synced, under the name it gets) before it is renamed into place, and
/// recorded placed only once the folder that holds it is synced. An
/// attempt that ends (the connection lost, the engine stopping) makes what
/// it counted durable and then notes in the record that it ended in order.
/// A record read back is checked against the files where no such note
/// covers them (a crash or a power loss came first): a piece that does not
/// hold what its digest says is fetched again, and a file found already in
/// place is taken as it is (reception_durability.cc). Before and while it writes, the folder's
/// file system must have room for what is still to come and a reserve. Blocks of senders from
/// 0.10.0 on are authenticated: the transfer key must carry the sending device's signature for the
/// transaction and the announced files, and a block that does not open under it, bound to its file
/// and offset, is refused and fetched again, never written. A block's decryption, its write and the
/// digests of the pieces it holds run on the background pool, in one job.
///
/// Engine thread only; `receive` suspends.
class Reception {
 public:
  struct Settings {
    std::uint32_t readers = 8;
    std::uint64_t block_size = 262'144;
  };
  /// Turns the sender's sealed transfer key into the key (this device's
  /// private key opens it).
  using KeyOpener = std::function<crypto::SecretKey(const crypto::Bytes&)>;
  /// What a reception needs to take the sender's key.
  struct Keys {
    KeyOpener open;
    /// The sending device's public key, which a sender from 0.10.0 on
    /// signs its transfer key with (asked only of those; may suspend).
    std::function<crypto::PublicKey()> sender;
    /// The transaction the sender's signature must name.
    std::string transaction;
  };

  /// Loads the record at `record_path` when there is one (an unreadable one
  /// is logged and moved aside, into `set_aside` when given).
  Reception(const boost::filesystem::path& record_path, const Settings& settings,
            SetAsideFiles* set_aside = nullptr);
  ~Reception();

  /// One attempt: agrees with the source on its files (they must be what
  /// `offer` says, when it says anything, and a restored record must match
  /// them path by path), then receives what is missing into `root`.
  /// Returns when every file is in place and the sender was told, and
  /// removes the record. Raises BadBlock and UnsafeName for what the sender
  /// got wrong, ReceiveFileError for local file-system failures (a full
  /// disk among them), KeyStatementError for a transfer key the sender
  /// did not sign for this transaction and these files, BlockRefused, and
  /// the source's errors.
  void receive(BlockSource& source, const std::string& root, const Keys& keys,
               const boost::optional<Offer>& offer = boost::none);

  std::uint64_t received() const { return received_; }
  std::uint64_t total() const { return total_; }
  bool has_files() const { return known_; }
  /// Whether the sender was told that everything arrived.
  bool sender_told() const { return sender_told_; }
  const std::vector<ReceivedFile>& files() const { return files_; }
  const std::string& root() const { return root_; }
  /// Bytes written to the record so far: what its saves cost.
  std::uint64_t record_bytes() const { return record_.bytes_written(); }
  void remove_record();
  /// Why this device refuses the files after `error`: for want of room
  /// (as the error says, or as the folder's file system says now), for a
  /// folder that cannot be written (a read-only file system, no right to
  /// write), else for files it could not store.
  ReceptionRefusal refusal(const ReceiveFileError& error) const;
  /// Removes what an ended reception leaves that is not a whole file: the
  /// partial files, and the folders that are empty without them (closed
  /// first, as after every attempt).
  void discard();
  /// The reader count and block size from the environment (decimal
  /// integers; empty for the defaults). Raises vimo::Error for another text.
  static Settings settings_from_environment();

 private:
  /// A block written into its file, waiting to be counted in order.
  struct Block {
    std::uint32_t file = 0;
    std::uint64_t offset = 0;
    std::size_t size = 0;
    bool operator>(const Block& other) const {
      return file != other.file ? file > other.file : offset > other.offset;
    }
  };
  /// The partial file of a file being received, open for the blocks'
  /// writes (closed when the last job that writes into it has ended).
  struct OpenFile;
  /// Where a block lands: the open file and the offset.
  struct Landing {
    std::shared_ptr<OpenFile> file;
    std::uint64_t offset = 0;
  };

  /// Takes the sender's files as it announced them, once they passed, and
  /// answers the digest of the announced set that a sender that seals its
  /// blocks signs (empty for another).
  crypto::Bytes agree(BlockSource& source, const PeerProtocol& protocol,
                      const boost::optional<Offer>& offer);
  /// Raises ReceiveFileError when the folder's file system has no room
  /// for what is still to come and `reserve` bytes.
  void check_room(std::uint64_t reserve) const;
  /// The want of room as this device's person reads it.
  std::string no_room_text(std::uint64_t left, std::uint64_t reserve, std::uint64_t free) const;
  /// Counts `bytes` that arrived and are about to be written, and checks
  /// the room after every `room_check_bytes` of them. Blocks are asked for
  /// long before they land (many are in flight), so the count is taken
  /// where they land: a disk that fills meanwhile is noticed before the
  /// blocks asked earlier fill it.
  void check_room_before_writing(std::uint64_t bytes);
  /// Moves the read cursor to the next file that needs data, preparing it;
  /// false when none is left.
  bool next_file();
  void prepare(ReceivedFile& file);
  /// Renames a whole file, recorded as such under its name, into place;
  /// false when something took the name meanwhile: the file then has
  /// another, for a record to hold before the next try.
  bool place(ReceivedFile& file);
  void read_blocks(BlockSource& source, const PeerProtocol& protocol, const crypto::SecretKey& key);
  /// The open partial file of file `index` (opened on first use).
  std::shared_ptr<OpenFile> open_for_blocks(std::uint32_t index);
  /// Keeps `fd`, the partial file of file `index` just made, open for its
  /// blocks (takes it).
  void hold_for_blocks(std::uint32_t index, int fd);
  /// Gives the partial file of a file of several blocks its whole length
  /// at once (the rest a hole), so that the pages its blocks fill can be
  /// made ahead of their writes.
  void lengthen(OpenFile& open, const ReceivedFile& file) const;
  /// One block of a sender that seals its blocks, opened and written
  /// where it lands (fetched again while it does not open, up to
  /// limits::block_tries times, and then never written); answers its
  /// plain size.
  std::size_t land_sealed(BlockSource& source, std::uint32_t index, std::uint64_t offset,
                          std::uint64_t block, std::uint64_t want, const crypto::BlockKey& key,
                          const Landing& landing);
  /// One block of an older sender, decrypted and written where it lands;
  /// answers its plain size.
  std::size_t land_encrypted(BlockSource& source, const PeerProtocol& protocol, std::uint32_t index,
                             std::uint64_t offset, std::uint64_t block, std::uint64_t want,
                             const crypto::SecretKey& key, const Landing& landing);
  /// Writes `size` bytes where `landing` says (on any thread, as the
  /// blocks' jobs do): 0, or the errno of the write that failed.
  static int write_landing(const Landing& landing, const unsigned char* data, std::size_t size);
  /// The digests of the whole pieces (of `piece` bytes, the last of the
  /// file possibly shorter) that the `size` bytes at `data`, at `offset` of
  /// a file of `file_size` bytes, hold: taken where a block was written
  /// (any thread), for ReceivedFile::written_digests.
  static PieceDigests pieces_of_block(const unsigned char* data, std::size_t size,
                                      std::uint64_t offset, std::uint64_t file_size,
                                      std::uint64_t piece);
  /// A block a reader claimed: where it lands and the bytes it brings.
  struct Claim {
    std::uint32_t index = 0;
    std::uint64_t offset = 0;
    std::uint64_t want = 0;
    Landing landing;
  };
  /// Whether `claim`, of blocks of `block` bytes, is the rest of a small
  /// file that comes with others in one call (reception_batches.cc).
  bool batched(const Claim& claim, std::uint64_t block) const;
  /// Claims the rest of the small files after `first` that fit in one
  /// call with it, fetches them in one, opens and writes them where they
  /// land (a block that does not open is fetched again alone) and hands
  /// them to the writer in order.
  void read_small_files(BlockSource& source, const Claim& first, std::uint64_t block,
                        const crypto::BlockKey& key);
  void write_blocks(BlockSource& source, const PeerProtocol& protocol);
  /// The record's head, and the line of file `index` (empty when it is
  /// not prepared): whole, or what changed since its last line.
  std::string record_head() const;
  std::string record_line(std::size_t index, bool whole);
  /// The record's form for its journal.
  JournaledRecord::Form record_form();
  /// File `file` changed: the next save writes its line.
  void changed(ReceivedFile& file);
  /// Sets what is counted of `file`, keeping the reception's sum.
  void set_progress(ReceivedFile& file, std::uint64_t progress);
  /// Drops the digests of `file` past the first `keep`.
  static void cut_digests(ReceivedFile& file, std::size_t keep);
  /// Saves the record and waits until it is on disk (suspends).
  void save_record();
  /// The sender sealed its blocks for this reception: read in no other
  /// form from now on, also after a restart (the record keeps it).
  void promise_sealed();
  /// The end of an attempt: makes what it counted and placed durable and
  /// notes in the record that nothing writes any more (suspends; logs
  /// what fails).
  void end_in_order();
  /// Saves the record when enough was written or time passed since the
  /// last save, on the pool without waiting: what it says was written
  /// before it was taken, and a resumed file is overwritten from its
  /// recorded offset.
  void save_record_now_and_then();
  /// Takes the files of a record of the older form (one document);
  /// raises what the text does not hold.
  void load_record(const std::string& text);
  /// Takes the head of a record, and one of its lines; raise what they do
  /// not hold.
  void load_head(const std::string& text);
  void load_line(const std::string& text);
  /// Checks the files a record read back holds, in order.
  void check_loaded(const ReceivedFile& file, const std::vector<std::string>& local,
                    const std::string& partial) const;
  /// Keeps the record while the writer runs: a durable round whenever
  /// one is wanted, until the writer is done (reception_durability.cc).
  void keep_record();
  /// Syncs the bytes counted since the last round (and the folders files
  /// were renamed in), takes their digests, saves the record that counts
  /// them and then renames the files that are whole into place (suspends).
  void durable_round();
  /// The round of `ids`, `folders` and the files placed in them
  /// (`settling`), taken from those still to do.
  void round_of(const std::set<std::uint32_t>& ids,
                const std::set<std::vector<std::string>>& folders,
                const std::vector<std::uint32_t>& settling);
  /// Whether a round has something to make durable or to place (the
  /// files whole but not in place among them).
  bool round_pending();
  /// Checks a record read back against the files: cuts each partial file's
  /// progress back to its first piece that does not hold what its digest
  /// says (to a multiple of `block`), and takes a whole file found in
  /// place already as placed (suspends: reads them on the pool).
  void verify_restored(std::uint64_t block);
  /// The sender's relative path of `file`, and where it is kept.
  std::string path_of(const ReceivedFile& file) const {
    return sender_folders_[file.sender_folder] + file.leaf;
  }
  void set_path(ReceivedFile& file, const std::string& path);
  /// Where `file` lands below the root, and its partial file there (its
  /// names chosen).
  std::vector<std::string> local_of(const ReceivedFile& file) const;
  std::vector<std::string> partial_of(const ReceivedFile& file) const;
  /// The last components of the two.
  std::string local_name(const ReceivedFile& file) const;
  std::string partial_leaf(const ReceivedFile& file) const;
  /// The folder `file` lands in (its names chosen).
  const std::vector<std::string>& local_folder(const ReceivedFile& file) const {
    return local_folders_[file.folder];
  }
  /// Names `file` as landing at `local` (whole components) with the
  /// partial name `partial` in the same folder.
  void set_names(ReceivedFile& file, const std::vector<std::string>& local,
                 const std::string& partial);
  /// Closes what the reception holds open in the download folder: the
  /// partial files and the folders. An attempt opens them anew.
  void release_descriptors();

  boost::filesystem::path record_path_;
  JournaledRecord record_;
  Settings settings_;
  std::string root_;
  std::unique_ptr<ConfinedFolder> folder_;
  bool known_ = false;
  /// The sender signed a sealed transfer key for this reception once: it
  /// is read in no other form since (kept in the record).
  bool sealed_promised_ = false;
  std::uint64_t total_ = 0;
  std::vector<ReceivedFile> files_;
  /// The sender's folders of the files, once each with the '/' that ends
  /// them (empty: the files at the top).
  TextTable sender_folders_;
  /// The folders below the root that files land in, once each, and their
  /// numbers by components.
  std::vector<std::vector<std::string>> local_folders_;
  std::map<std::vector<std::string>, std::uint32_t> local_folder_numbers_;
  std::unique_ptr<LocalNames> names_;
  bool sender_told_ = false;
  sched::Channel<Block, sched::PriorityQueue<Block, std::greater<Block>>> blocks_;
  sched::Barrier next_block_;
  std::uint32_t read_index_ = 0;
  std::uint64_t read_position_ = 0;
  std::uint32_t write_index_ = 0;
  std::uint64_t write_position_ = 0;
  std::map<std::uint32_t, std::shared_ptr<OpenFile>> open_files_;
  std::uint64_t unsaved_bytes_ = 0;
  /// Files counted, prepared or named anew since the last round.
  std::set<std::uint32_t> touched_;
  /// Folders (by a file's components) that files were renamed in since
  /// the last round.
  std::set<std::vector<std::string>> renamed_in_;
  /// The files renamed into place in them, which settle once they are
  /// synced.
  std::vector<std::uint32_t> settling_;
  /// The sum of every file's progress.
  std::uint64_t received_ = 0;
  /// While a record is read: the files whose lines came after the last
  /// line that ended an attempt in order.
  std::vector<std::uint32_t> since_in_order_;
  /// Open while a round is wanted; the writer's end opens it too, and
  /// `writer_done_`.
  sched::Barrier round_wanted_;
  sched::Barrier writer_done_;
  std::chrono::steady_clock::time_point round_started_;
  bool writing_done_ = false;
  /// The record was read back from disk and is not checked yet.
  bool restored_ = false;
  /// The piece size of the record's digests.
  std::uint64_t piece_bytes_;
  std::uint64_t unchecked_bytes_ = 0;
  std::chrono::steady_clock::time_point saved_at_;
};

}  // namespace machine
}  // namespace engine
