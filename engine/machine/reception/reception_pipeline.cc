// The reception's reader and writer pipeline: blocks fetched, checked and
// opened by several readers, written in order by one writer.
#include "engine/machine/reception/reception.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <boost/filesystem/operations.hpp>

#include "engine/config/private_files.hh"
#include "engine/machine/blocks/peer_limits.hh"
#include "engine/machine/blocks/sealed_blocks.hh"
#include "engine/machine/file_names.hh"
#include "engine/texts.hh"
#include "net/framing/frame_error.hh"
#include "net/framing/framed_stream.hh"
#include "sched/core/background.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/sync/scope.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"

VIMO_LOG_COMPONENT("engine.transfer.Reception");

namespace engine {
namespace machine {

namespace bfs = boost::filesystem;

namespace {
constexpr std::uint32_t all_files = 0xFFFFFFFFu;
constexpr const char* not_offered =
    "the sender announced %s, which is not among the files that were accepted";
constexpr const char* other_size =
    "the sender announced %s bytes in all, but %s bytes were accepted";

std::uint64_t setting(const char* name, std::uint64_t fallback, std::uint64_t max) {
  const std::string text = vimo::os::getenv(name, "");
  if (text.empty()) return fallback;
  std::size_t used = 0;
  unsigned long long value = 0;
  try {
    value = std::stoull(text, &used);
  } catch (const std::logic_error&) {
    used = 0;
  }
  if (used != text.size() || value == 0 || value > max)
    throw vimo::Error(vimo::format_string("%s is not a number from 1 to %s: %s", name, max, text));
  return value;
}
}  // namespace

BadBlock::BadBlock(const std::string& message) : vimo::Error(message) {}
BlockRefused::BlockRefused(const std::string& message) : net::Error(message) {}
ReceiveFileError::ReceiveFileError(const std::string& message) : vimo::Error(message) {}

ReceiveFileError::ReceiveFileError(const std::string& message, std::uint64_t needed,
                                   std::uint64_t free)
    : vimo::Error(message), no_room(true), needed(needed), free(free) {}

PeerProtocol::PeerProtocol(const vimo::Version& v)
    : protected_blocks(!(v < vimo::Version(0, 8, 3))),
      reports_progress(v < vimo::Version(0, 8, 7)),
      calls_finish(!(v < vimo::Version(0, 8, 7))),
      file_list_call(!(v < vimo::Version(0, 8, 9))),
      acknowledged_read(!(v < vimo::Version(0, 8, 9))),
      file_set_call(!(v < vimo::Version(0, 9, 25))),
      sealed_blocks(!(v < sealed_blocks_version())) {}

Reception::Settings Reception::settings_from_environment() {
  Settings s;
  s.readers = static_cast<std::uint32_t>(
      setting(texts::env_peer_readers, limits::readers, limits::readers_max));
  s.block_size = setting(texts::env_peer_block_size, limits::block_size, limits::block_size_max);
  return s;
}

Reception::Reception(const bfs::path& record_path, const Settings& settings,
                     SetAsideFiles* set_aside)
    : record_path_(record_path),
      record_(record_path, record_form()),
      settings_(settings),
      next_block_("next block"),
      round_wanted_("record round wanted"),
      writer_done_("writer done"),
      piece_bytes_(limits::piece_bytes) {
  // Number 0, the files' default, is the top.
  sender_folders_.number(std::string());
  boost::system::error_code error;
  const bool found = bfs::exists(bfs::symlink_status(record_path_, error));
  RecordJournal::Reader reader;
  reader.whole = [this](const std::string& text) { load_record(text); };
  reader.head = [this](const std::string& text) { load_head(text); };
  reader.line = [this](const std::string& text) { load_line(text); };
  if (found && !record_.read(reader, "reception record", set_aside)) {
    VIMO_WARNING("the reception record %s is unreadable, starting afresh", record_path_.string());
    known_ = false;
    restored_ = false;
    files_.clear();
    piece_bytes_ = limits::piece_bytes;
  }
  since_in_order_.clear();
  since_in_order_.shrink_to_fit();
  for (const auto& f : files_) received_ += f.progress;
  if (known_)
    VIMO_LOG(2, "restored a reception of %s files into %s", files_.size(), loggable_name(root_));
}

Reception::~Reception() = default;

crypto::Bytes Reception::agree(BlockSource& source, const PeerProtocol& protocol,
                               const boost::optional<Offer>& offer) {
  FileSetInfo info;
  if (protocol.file_set_call) {
    info = source.file_set();
  } else {
    info.first = source.file_count();
    if (info.first > limits::files_max)
      throw UnsafeName(vimo::format_string("a peer announced %s files", info.first));
    if (protocol.file_list_call) {
      info.pairs = source.file_list();
    } else {
      for (std::uint32_t i = 0; i < info.first; ++i) {
        std::string path = source.file_path(i);
        info.pairs.emplace_back(std::move(path), source.file_size(i));
      }
    }
    info.second = source.total_size();
  }
  if (info.first != info.pairs.size())
    throw BadBlock(vimo::format_string("a peer announced %s files and listed %s", info.first,
                                       info.pairs.size()));
  check_announced_files(info.pairs, info.second);
  if (offer) {
    // What arrives is what the person accepted: the same bytes in all,
    // and every top-level name one of the accepted names (an empty folder
    // of the offer brings no file).
    if (info.second != offer->total_size)
      throw BadBlock(vimo::format_string(other_size, info.second, offer->total_size));
    for (const auto& file : info.pairs)
      if (!among_offered(checked_components(file.first), offer->names))
        throw BadBlock(vimo::format_string(not_offered, loggable_name(file.first)));
  }
  if (known_) {
    // A restored record must name the same files: matched by path and
    // size, not only by count.
    if (total_ != info.second || files_.size() > info.pairs.size())
      throw BadBlock("the sender's files differ from the reception this device recorded");
    for (auto& f : files_) {
      if (!f.named()) {
        // A file whose line the record never got: not prepared yet.
        set_path(f, info.pairs[f.id].first);
        f.size = info.pairs[f.id].second;
        continue;
      }
      if (info.pairs[f.id].first != path_of(f) || info.pairs[f.id].second != f.size)
        throw BadBlock(
            vimo::format_string("the sender's file %s differs from the one this device recorded",
                                loggable_name(path_of(f))));
    }
  }
  known_ = true;
  total_ = info.second;
  // What the sender's key statement signs; the list itself is let go as
  // the files take it, so that a large one is not held twice.
  const crypto::Bytes digest = protocol.sealed_blocks ? file_set_digest(info) : crypto::Bytes();
  // Files not prepared yet keep only the sender's names until their turn.
  files_.reserve(info.pairs.size());
  for (std::size_t i = files_.size(); i < info.pairs.size(); ++i) {
    ReceivedFile f;
    f.id = static_cast<std::uint32_t>(i);
    set_path(f, info.pairs[i].first);
    std::string().swap(info.pairs[i].first);
    f.size = info.pairs[i].second;
    files_.push_back(std::move(f));
  }
  FileList().swap(info.pairs);
  // The names earlier attempts chose stay theirs.
  names_ = std::make_unique<LocalNames>(
      [this](const std::vector<std::string>& c) { return folder_->exists(c); },
      [this](const std::vector<std::string>& c) { return folder_->remove_if_marked(c); });
  std::size_t leaves = 0;
  for (const auto& f : files_) leaves += f.leaf.size();
  names_->reserve(files_.size(), leaves);
  for (const auto& f : files_)
    if (f.named()) names_->restore(checked_components(path_of(f)), {local_of(f), partial_leaf(f)});
  return digest;
}

bool Reception::next_file() {
  while (read_index_ < files_.size()) {
    ReceivedFile& f = files_[read_index_];
    prepare(f);
    if (f.progress < f.size) {
      read_position_ = f.progress;
      return true;
    }
    ++read_index_;
  }
  read_index_ = all_files;
  return false;
}

namespace {
/// Writes `size` bytes at `at`: 0, or the errno of the write that failed.
int write_at(int fd, const unsigned char* data, std::size_t size, std::uint64_t at) {
  auto offset = static_cast<off_t>(at);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return 0;
}
}  // namespace

/// A received file held open for its blocks, written by pool jobs.
struct Reception::OpenFile {
  int fd = -1;
  /// Whether the file is as long as it will be: the pages of a block are
  /// then made before its write.
  bool full_length = false;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  /// As write_at, one writer at a time. The file system lets only one
  /// write into a file at once anyway, and its waiters spin on a core
  /// while the holder copies; the waiters of this lock sleep. The pages
  /// the write fills are asked for first, outside both locks: making
  /// fresh pages is most of a write's cost, and writers of other blocks
  /// make theirs at the same time. The pages of such a file go to the
  /// disk as soon as they are written, so that the round that syncs them
  /// waits for little more than the last blocks.
  int write(const unsigned char* data, std::size_t size, std::uint64_t at) {
    if (full_length)
      ::posix_fadvise(fd, static_cast<off_t>(at), static_cast<off_t>(size), POSIX_FADV_WILLNEED);
    {
      const std::lock_guard<std::mutex> lock(writing);
      if (const int failure = write_at(fd, data, size, at)) return failure;
    }
    // A failure shows in the round's sync.
    if (full_length)
      ::sync_file_range(fd, static_cast<off_t>(at), static_cast<off_t>(size),
                        SYNC_FILE_RANGE_WRITE);
    return 0;
  }
  // Held for each write into `fd`.
  std::mutex writing;
};

int Reception::write_landing(const Landing& landing, const unsigned char* data, std::size_t size) {
  return landing.file->write(data, size, landing.offset);
}

namespace {

constexpr const char* cannot_write = "cannot write %s: %s";
constexpr const char* other_block = "the block of %s at %s holds %s bytes, not %s";
}  // namespace

void Reception::check_room_before_writing(std::uint64_t bytes) {
  unchecked_bytes_ += bytes;
  if (unchecked_bytes_ < limits::room_check_bytes) return;
  unchecked_bytes_ = 0;
  check_room(limits::room_reserve_while);
}

std::shared_ptr<Reception::OpenFile> Reception::open_for_blocks(std::uint32_t index) {
  std::shared_ptr<OpenFile>& held = open_files_[index];
  if (!held) {
    auto file = std::make_shared<OpenFile>();
    try {
      file->fd = folder_->open_file(partial_of(files_[index]), false);
    } catch (const vimo::Error& e) {
      open_files_.erase(index);
      throw ReceiveFileError(e.what());
    }
    lengthen(*file, files_[index]);
    held = std::move(file);
  }
  return held;
}

void Reception::hold_for_blocks(std::uint32_t index, int fd) {
  auto file = std::make_shared<OpenFile>();
  file->fd = fd;
  lengthen(*file, files_[index]);
  open_files_[index] = std::move(file);
}

void Reception::lengthen(OpenFile& open, const ReceivedFile& file) const {
  // A file of one block has a single writer: nothing to gain.
  if (file.size <= settings_.block_size) return;
  // What lies past the written part was cut away when the file was
  // prepared, and no block is written into it yet: its end only grows.
  struct stat st;
  if (::fstat(open.fd, &st) != 0) return;
  if (static_cast<std::uint64_t>(st.st_size) < file.size &&
      ::ftruncate(open.fd, static_cast<off_t>(file.size)) != 0) {
    // Written as it grows, as before.
    VIMO_LOG(3, "%s keeps its length: %s", loggable_name(path_of(file)), std::strerror(errno));
    return;
  }
  open.full_length = true;
}

void Reception::read_blocks(BlockSource& source, const PeerProtocol& protocol,
                            const crypto::SecretKey& key) {
  const crypto::BlockKey sealing =
      protocol.sealed_blocks ? crypto::BlockKey(key) : crypto::BlockKey();
  const bool batches = protocol.sealed_blocks && source.reads_files();
  while (read_index_ != all_files) {
    if (read_position_ >= files_[read_index_].size) {
      ++read_index_;
      if (!next_file()) break;
      continue;
    }
    const std::uint32_t index = read_index_;
    const std::uint64_t offset = read_position_;
    // A stored copy was cut at the sender's block size: that one is asked.
    const std::uint64_t block = source.fixed_block_size().value_or(settings_.block_size);
    const std::uint64_t want = std::min(block, files_[index].size - offset);
    read_position_ += want;
    const Landing landing{open_for_blocks(index), offset};
    const Claim claim{index, offset, want, landing};
    if (batches && batched(claim, block)) {
      read_small_files(source, claim, block, sealing);
      continue;
    }
    Block written;
    written.file = index;
    written.offset = offset;
    written.size = protocol.sealed_blocks
                       ? land_sealed(source, index, offset, block, want, sealing, landing)
                       : land_encrypted(source, protocol, index, offset, block, want, key, landing);
    if (index == write_index_ && offset == write_position_) next_block_.open();
    blocks_.put(written);
  }
  VIMO_LOG(3, "a reader is done");
}

std::size_t Reception::land_encrypted(BlockSource& source, const PeerProtocol& protocol,
                                      std::uint32_t index, std::uint64_t offset,
                                      std::uint64_t block, std::uint64_t want,
                                      const crypto::SecretKey& key, const Landing& landing) {
  crypto::Bytes sealed = protocol.acknowledged_read
                             ? source.read_block_v3(index, offset, block, received())
                             : source.read_block_v2(index, offset, block);
  check_room_before_writing(want);
  // The job owns what it works on: a reader terminated meanwhile leaves it
  // running on the pool with nothing of the coroutine's.
  struct Job {
    crypto::SecretKey key;
    crypto::Bytes sealed;
    Landing landing;
    std::uint64_t want = 0;
    std::size_t plain = 0;
    int failure = 0;
  };
  auto job = std::make_shared<Job>(Job{key, std::move(sealed), landing, want, 0, 0});
  const auto land = [job] {
    crypto::Bytes plain = job->key.decrypt_object<crypto::Bytes>(job->sealed);
    job->plain = plain.size();
    // Written only when it holds what is still expected.
    if (job->plain == job->want)
      job->failure = job->landing.file->write(plain.data(), plain.size(), job->landing.offset);
    plain.wipe();
  };
  if (job->sealed.size() < limits::pool_block_bytes)
    land();
  else
    sched::background(land);
  if (job->plain != want)
    throw BadBlock(vimo::format_string(other_block, loggable_name(path_of(files_[index])), offset,
                                       job->plain, want));
  if (job->failure)
    throw ReceiveFileError(vimo::format_string(cannot_write, loggable_name(path_of(files_[index])),
                                               std::strerror(job->failure)));
  return job->plain;
}

std::size_t Reception::land_sealed(BlockSource& source, std::uint32_t index, std::uint64_t offset,
                                   std::uint64_t block, std::uint64_t want,
                                   const crypto::BlockKey& key, const Landing& landing) {
  for (int tries = 1;; ++tries) {
    // Opened where it came in and written from there, on the pool; the
    // job owns the block, a copy of the key and the open file.
    struct Job {
      crypto::BlockKey key;
      crypto::Bytes context;
      SealedBlock sealed;
      Landing landing;
      std::uint64_t want = 0;
      std::uint64_t file_size = 0;
      std::uint64_t piece = 0;
      std::size_t plain = 0;
      bool damaged = false;
      bool refused = false;
      int failure = 0;
      PieceDigests pieces;
    };
    auto job = std::make_shared<Job>();
    job->key = key;
    job->context = block_context(index, offset);
    job->landing = landing;
    job->want = want;
    job->file_size = files_[index].size;
    job->piece = piece_bytes_;
    job->sealed = source.read_sealed(index, offset, block, received());
    check_room_before_writing(want);
    const auto land = [job] {
      // The frame first: one changed on its way is the connection's fault.
      if (job->sealed.frame && !net::digest_holds(*job->sealed.frame)) {
        job->damaged = true;
        return;
      }
      try {
        job->plain = job->key.open_in_place(job->sealed.data, job->sealed.size,
                                            crypto::BytesView(job->context));
      } catch (const crypto::AuthenticationError&) {
        job->refused = true;
        return;
      }
      // Written only when it holds what is still expected, and digested
      // for the record while its bytes are at hand.
      if (job->plain != job->want) return;
      const unsigned char* plain = job->sealed.data + crypto::BlockKey::nonce_bytes;
      job->failure = job->landing.file->write(plain, job->plain, job->landing.offset);
      if (!job->failure)
        job->pieces =
            pieces_of_block(plain, job->plain, job->landing.offset, job->file_size, job->piece);
    };
    if (job->sealed.size < limits::pool_block_bytes)
      land();
    else
      sched::background(land);
    if (job->damaged) throw net::FrameDigestError();
    if (!job->refused) {
      if (job->plain != want)
        throw BadBlock(vimo::format_string(other_block, loggable_name(path_of(files_[index])),
                                           offset, job->plain, want));
      if (job->failure)
        throw ReceiveFileError(vimo::format_string(
            cannot_write, loggable_name(path_of(files_[index])), std::strerror(job->failure)));
      auto& written = files_[index].written_digests;
      if (!job->pieces.empty() && !written) written = std::make_unique<PieceDigests>();
      for (auto& p : job->pieces) (*written)[p.first] = std::move(p.second);
      return job->plain;
    }
    VIMO_WARNING("the block of %s at %s failed its check (try %s of %s)%s",
                 loggable_name(path_of(files_[index])), offset, tries, limits::block_tries,
                 tries < limits::block_tries ? ": it is fetched again" : "");
    if (tries == limits::block_tries)
      throw BlockRefused(vimo::format_string(
          "the block of %s at %s failed its check %s times: what carries the blocks changes them",
          loggable_name(path_of(files_[index])), offset, tries));
  }
}

void Reception::write_blocks(BlockSource& source, const PeerProtocol& protocol) {
  for (;;) {
    sched::wait(next_block_);
    const Block block = blocks_.get();
    VIMO_ASSERT(block.file == write_index_ && block.offset == write_position_);
    ReceivedFile& file = files_[write_index_];
    // Written by its reader: counted now that everything before it is.
    set_progress(file, file.progress + block.size);
    write_position_ += block.size;
    unsaved_bytes_ += block.size;
    touched_.insert(write_index_);
    save_record_now_and_then();
    if (protocol.reports_progress) source.report_progress(received());
    if (write_position_ == file.size) {
      // Every block of it was written: no job holds the file any more.
      // The keeper places it once a record holds it whole.
      open_files_.erase(write_index_);
      round_wanted_.open();
      // The next file with data; whole and empty ones are skipped.
      do {
        if (++write_index_ == files_.size()) {
          writing_done_ = true;
          writer_done_.open();
          round_wanted_.open();
          return;
        }
        ReceivedFile& next = files_[write_index_];
        if (!next.named()) prepare(next);
        write_position_ = next.progress;
      } while (write_position_ == files_[write_index_].size);
    }
    if (blocks_.empty() || blocks_.front().file != write_index_ ||
        blocks_.front().offset != write_position_)
      next_block_.close();
  }
}

void Reception::release_descriptors() {
  open_files_.clear();
  folder_.reset();
}

void Reception::receive(BlockSource& source, const std::string& root, const Keys& keys,
                        const boost::optional<Offer>& offer) {
  const vimo::Version version = source.version();
  const PeerProtocol protocol(version);
  VIMO_LOG(2, "receiving from a sender at %s", version);
  if (!protocol.protected_blocks)
    throw vimo::Error(vimo::format_string(
        "the sending device (version %s) cannot protect its transfer and was refused; it needs "
        "an update",
        version));
  // A device whose handshake said that it seals its blocks is read in no
  // older form: before anything else is asked of it.
  if (!protocol.sealed_blocks && source.promises_sealed_blocks())
    refuse_downgraded_handshake(version);
  if (root_.empty()) root_ = root;
  // However it ends, a reception keeps no descriptor in the download
  // folder: a partial file removed after a failure gives its room back at
  // once, not when the engine quits.
  const vimo::SafeFinally release([this] { release_descriptors(); });
  try {
    folder_ = std::make_unique<ConfinedFolder>(root_);
  } catch (const vimo::Error& e) {
    throw ReceiveFileError(e.what());
  }
  // Partial files name their transfer, so that a later try that lost this
  // one's record can tell them from the person's files and remove them.
  folder_->set_mark(keys.transaction);
  const crypto::Bytes announced = agree(source, protocol, offer);
  // The record's head is on disk before any file is named in it.
  try {
    save_record();
  } catch (const vimo::Error& e) {
    throw ReceiveFileError(e.what());
  }
  check_room(limits::room_reserve);
  unchecked_bytes_ = 0;
  // A sender that seals its blocks signs its key for these files; the
  // signature is checked before the key is taken.
  const crypto::SecretKey key =
      keys.open(protocol.sealed_blocks ? check_key_statement(source.key_statement(), keys.sender(),
                                                             keys.transaction, announced)
                                       : source.transfer_key());
  // A sender that sealed its blocks once, or whose key says that it does,
  // is read no other way.
  if (protocol.sealed_blocks)
    promise_sealed();
  else
    refuse_downgrade(key, version, sealed_promised_);
  blocks_.clear();
  next_block_.close();
  // Files an earlier attempt held open may have been made anew since, and
  // what it digested as it wrote is read back where a round needs it.
  open_files_.clear();
  for (auto& f : files_) f.written_digests.reset();
  if (restored_) {
    verify_restored(source.fixed_block_size().value_or(settings_.block_size));
    restored_ = false;
  }
  writing_done_ = false;
  writer_done_.close();
  round_wanted_.close();
  read_index_ = 0;
  if (next_file()) {
    write_index_ = read_index_;
    write_position_ = read_position_;
    blocks_.max_size(3 * settings_.readers);
    sched::Scope scope;
    for (std::uint32_t k = 0; k < settings_.readers; ++k)
      scope.run_background(vimo::format_string("block reader %s", k),
                           [&] { read_blocks(source, protocol, key); });
    scope.run_background("block writer", [&] { write_blocks(source, protocol); });
    scope.run_background("record keeper", [&] { keep_record(); });
    try {
      sched::wait(scope);
    } catch (...) {
      // What arrived stays recorded for the next attempt, once nothing of
      // the scope runs any more.
      try {
        scope.terminate_now();
      } catch (const std::exception& e) {
        VIMO_WARNING("the reception's readers did not end: %s", e.what());
      }
      end_in_order();
      throw;
    }
  } else {
    VIMO_LOG(2, "every file is here already");
  }
  open_files_.clear();
  // The files still to place, and the folders they land in synced.
  while (round_pending()) durable_round();
  if (protocol.calls_finish) source.finish();
  sender_told_ = true;
  remove_record();
}

}  // namespace machine
}  // namespace engine
