// What a reception's record claims is on disk: the counted bytes synced
// and digested before a record counts them, whole files recorded before
// they are renamed into place, and a record read back checked against the
// files before the reception goes on.
#include "engine/machine/reception/reception.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "crypto/digest.hh"
#include "engine/machine/blocks/peer_limits.hh"
#include "engine/machine/file_names.hh"
#include "sched/core/background.hh"
#include "sched/core/wait.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.ReceptionDurability");

namespace engine {
namespace machine {

namespace {

/// Bytes of a piece's digest kept in the record.
constexpr std::size_t digest_bytes = 16;

/// The digest of `size` bytes at `data` as the record keeps it.
std::string digest_text(const unsigned char* data, std::size_t size) {
  const crypto::Bytes digest =
      crypto::hash(crypto::BytesView(data, size), crypto::DigestAlgorithm::sha256);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < digest_bytes && i < digest.size(); ++i) {
    out.push_back(hex[digest.data()[i] >> 4]);
    out.push_back(hex[digest.data()[i] & 15]);
  }
  return out;
}

/// The digest of `size` bytes at `offset` of `fd` as the record keeps it;
/// empty when they cannot be read whole.
std::string piece_digest(int fd, std::uint64_t offset, std::uint64_t size,
                         std::vector<unsigned char>& buffer) {
  buffer.resize(size);
  std::uint64_t done = 0;
  while (done < size) {
    const ssize_t n =
        ::pread(fd, buffer.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Shorter than it should be: as a failed read.
    if (n == 0) errno = EIO;
    if (n <= 0) return {};
    done += static_cast<std::uint64_t>(n);
  }
  return digest_text(buffer.data(), buffer.size());
}

/// The digests of the pieces of [from, to) of `fd`, `from` at a piece's
/// start, each taken from `written` when it holds the piece whole and read
/// back otherwise; false when they cannot be read.
bool digests_of(int fd, std::uint64_t from, std::uint64_t to, std::uint64_t piece,
                const PieceDigests& written, std::vector<std::string>& out,
                std::vector<unsigned char>& buffer) {
  for (std::uint64_t at = from; at < to; at += piece) {
    const std::uint64_t size = std::min(piece, to - at);
    const auto found = written.find(at);
    std::string digest = found != written.end() && found->second.first == size
                             ? found->second.second
                             : piece_digest(fd, at, size, buffer);
    if (digest.empty()) return false;
    out.push_back(std::move(digest));
  }
  return true;
}

/// Syncs every file or folder of `fds` (fdatasync), on several threads
/// at once when there are several: 0, or the errno of a sync that failed.
/// A file system that cannot sync (EINVAL) keeps what it keeps.
int sync_all(const std::vector<int>& fds) {
  std::atomic<int> failure{0};
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next++) < fds.size();)
      if (::fdatasync(fds[i]) != 0 && errno != EINVAL) failure = errno;
  };
  std::vector<std::thread> threads;
  const std::size_t count = std::min(limits::sync_threads, fds.size());
  for (std::size_t k = 1; k < count; ++k) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads do the same.
      break;
    }
  }
  work();
  for (auto& t : threads) t.join();
  return failure;
}

/// Kills the process right after its n-th placement when the test knob
/// asks for it.
void crash_when_asked() {
  static unsigned placed = 0;
  kill_when_asked(limits::env_test_kill_after_placing, placed);
}

}  // namespace

PieceDigests Reception::pieces_of_block(const unsigned char* data, std::size_t size,
                                        std::uint64_t offset, std::uint64_t file_size,
                                        std::uint64_t piece) {
  PieceDigests out;
  const std::uint64_t end = offset + size;
  for (std::uint64_t at = (offset + piece - 1) / piece * piece; at < end; at += piece) {
    const std::uint64_t length = std::min(piece, file_size - at);
    // A piece that goes on past the block is another block's affair.
    if (at + length > end) break;
    out.emplace(at, std::make_pair(length, digest_text(data + (at - offset), length)));
  }
  return out;
}

void Reception::keep_record() {
  for (;;) {
    sched::wait(round_wanted_);
    // What is wanted meanwhile joins this round.
    const auto since = std::chrono::steady_clock::now() - round_started_;
    if (since < limits::record_round_gap)
      sched::wait_for(writer_done_, std::chrono::duration_cast<sched::Duration>(
                                        limits::record_round_gap - since));
    round_wanted_.close();
    // The last files are placed after the scope, once every reader is done.
    if (writing_done_) return;
    durable_round();
  }
}

bool Reception::round_pending() {
  for (const auto& f : files_)
    if (!f.placed && f.named() && f.progress == f.size) touched_.insert(f.id);
  return !touched_.empty() || !renamed_in_.empty() || !settling_.empty();
}

void Reception::durable_round() {
  round_started_ = std::chrono::steady_clock::now();
  std::set<std::uint32_t> ids;
  ids.swap(touched_);
  std::set<std::vector<std::string>> folders;
  folders.swap(renamed_in_);
  std::vector<std::uint32_t> settling;
  settling.swap(settling_);
  try {
    round_of(ids, folders, settling);
  } catch (...) {
    // Made durable by a later round.
    touched_.insert(ids.begin(), ids.end());
    renamed_in_.insert(folders.begin(), folders.end());
    settling_.insert(settling_.end(), settling.begin(), settling.end());
    throw;
  }
}

void Reception::round_of(const std::set<std::uint32_t>& ids,
                         const std::set<std::vector<std::string>>& folders,
                         const std::vector<std::uint32_t>& settling) {
  // What this round makes durable: taken now, when every byte it counts is
  // written; the readers and the writer go on meanwhile.
  struct Piece {
    std::uint32_t id = 0;
    int fd = -1;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    PieceDigests written;
    std::vector<std::string> digests;
  };
  struct Job {
    std::vector<Piece> pieces;
    std::vector<int> folders;
    std::uint64_t piece = 0;
    int failure = 0;
    boost::optional<std::uint32_t> failed;
    ~Job() {
      for (const auto& p : pieces)
        if (p.fd >= 0) ::close(p.fd);
      for (int fd : folders) ::close(fd);
    }
  };
  std::vector<std::uint32_t> whole;
  bool synced = false;
  auto id = ids.begin();
  auto folder = folders.begin();
  do {
    auto job = std::make_shared<Job>();
    job->piece = piece_bytes_;
    try {
      for (; id != ids.end() && job->pieces.size() < limits::synced_files_per_job; ++id) {
        ReceivedFile& f = files_[*id];
        // What changed of it goes into this round's record.
        if (f.named()) changed(f);
        if (f.placed || !f.named()) continue;
        if (f.progress == f.size) whole.push_back(f.id);
        if (f.progress == f.synced) continue;
        Piece p;
        p.id = f.id;
        // The last piece digested may have grown since.
        p.from = f.synced / piece_bytes_ * piece_bytes_;
        p.to = f.progress;
        p.fd = folder_->open_file(partial_of(f), false);
        // What was digested as it was written is not read back; what this
        // round counts leaves the file's digests for the record's.
        if (auto& written = files_[*id].written_digests) {
          p.written.insert(written->lower_bound(p.from), written->lower_bound(p.to));
          written->erase(written->begin(), written->lower_bound(p.to));
          if (written->empty()) written.reset();
        }
        job->pieces.push_back(std::move(p));
      }
      for (; folder != folders.end() && job->folders.size() < limits::synced_files_per_job;
           ++folder)
        job->folders.push_back(folder_->open_folder_of(*folder));
    } catch (const vimo::Error& e) {
      throw ReceiveFileError(e.what());
    }
    if (job->pieces.empty() && job->folders.empty()) break;
    sched::background([job] {
      std::vector<int> fds;
      for (const auto& p : job->pieces) fds.push_back(p.fd);
      fds.insert(fds.end(), job->folders.begin(), job->folders.end());
      if (const int failure = sync_all(fds)) {
        job->failure = failure;
        return;
      }
      std::vector<unsigned char> buffer;
      for (auto& p : job->pieces)
        if (!digests_of(p.fd, p.from, p.to, job->piece, p.written, p.digests, buffer)) {
          job->failure = errno ? errno : EIO;
          job->failed = p.id;
          return;
        }
    });
    if (job->failure)
      throw ReceiveFileError(vimo::format_string(
          "cannot make %s safe on disk: %s",
          job->failed ? loggable_name(path_of(files_[*job->failed])) : display_name(root_),
          std::strerror(job->failure)));
    synced = synced || !job->pieces.empty();
    for (auto& p : job->pieces) {
      ReceivedFile& f = files_[p.id];
      // Cut back meanwhile (a partial file gone): not what this round saw.
      if (f.progress < p.to || f.synced > p.to) continue;
      cut_digests(f, p.from / piece_bytes_);
      f.digests.insert(f.digests.end(), p.digests.begin(), p.digests.end());
      f.synced = p.to;
      // Marked again: a save made while the sync ran took the mark set
      // above and wrote the file as it was before it.
      changed(f);
    }
  } while (id != ids.end() || folder != folders.end());
  // The files renamed in the folders just synced are in place for good:
  // the record says so from now on, and needs their digests no more.
  for (const std::uint32_t i : settling) {
    ReceivedFile& f = files_[i];
    if (!f.placed || f.settled) continue;
    f.settled = true;
    f.digests.clear();
    f.digests.shrink_to_fit();
    f.written_digests.reset();
    changed(f);
  }
  if (!synced && whole.empty() && settling.empty()) return;
  save_record();
  // Recorded whole under their names: now they take them.
  bool placed = false;
  for (const std::uint32_t i : whole) {
    ReceivedFile& f = files_[i];
    if (f.placed || f.synced != f.size) {
      if (!f.placed) touched_.insert(i);
      continue;
    }
    if (place(f)) {
      crash_when_asked();
      // Its folder, as the components of something in it.
      std::vector<std::string> in_folder = local_folder(f);
      in_folder.emplace_back();
      renamed_in_.insert(std::move(in_folder));
      settling_.push_back(i);
      placed = true;
    }
  }
  // The folders they are in are synced, and the record notes them placed,
  // by the next round.
  if (placed || !touched_.empty()) round_wanted_.open();
}

void Reception::verify_restored(std::uint64_t block) {
  struct Check {
    std::uint32_t id = 0;
    int fd = -1;
    std::uint64_t claimed = 0;
    bool in_place = false;
    std::vector<std::string> digests;
    /// The pieces that hold what their digests say, from the start.
    std::size_t holding = 0;
    bool unreadable = false;
  };
  struct Job {
    std::vector<Check> checks;
    std::uint64_t piece = 0;
    ~Job() {
      for (const auto& c : checks)
        if (c.fd >= 0) ::close(c.fd);
    }
  };
  for (std::size_t next = 0; next < files_.size();) {
    auto job = std::make_shared<Job>();
    job->piece = piece_bytes_;
    for (; next < files_.size() && job->checks.size() < limits::synced_files_per_job; ++next) {
      const ReceivedFile& f = files_[next];
      // Left in order by the attempt that wrote it: read nothing back.
      if (f.placed || !f.named() || f.checked) continue;
      Check c;
      c.id = f.id;
      c.claimed = f.progress;
      c.digests = f.digests;
      try {
        if (folder_->exists(partial_of(f))) {
          if (f.progress == 0) continue;
          c.fd = folder_->open_file(partial_of(f), false);
        } else if (f.progress == f.size && folder_->exists(local_of(f))) {
          // Renamed into place before the program stopped, unless what
          // holds its name is another file.
          c.in_place = true;
          c.fd = folder_->open_file(local_of(f), false);
        } else {
          continue;
        }
      } catch (const vimo::Error& e) {
        VIMO_LOG(2, "%s is not checked: %s", loggable_name(path_of(f)), e.what());
        continue;
      }
      job->checks.push_back(std::move(c));
    }
    if (job->checks.empty()) continue;
    sched::background([job] {
      std::vector<unsigned char> buffer;
      for (auto& c : job->checks) {
        struct stat st;
        if (::fstat(c.fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < c.claimed ||
            (c.in_place && static_cast<std::uint64_t>(st.st_size) != c.claimed)) {
          c.unreadable = true;
          continue;
        }
        std::uint64_t at = 0;
        for (; c.holding < c.digests.size(); ++c.holding, at += job->piece) {
          const std::uint64_t size = std::min(job->piece, c.claimed - at);
          if (piece_digest(c.fd, at, size, buffer) != c.digests[c.holding]) break;
        }
        // A record of an older version digests nothing: what it claims is
        // taken as it is, and digested now for the records to come.
        if (c.holding == c.digests.size() && at < c.claimed && !c.in_place) {
          std::vector<std::string> more;
          if (digests_of(c.fd, at, c.claimed, job->piece, PieceDigests(), more, buffer)) {
            c.digests.insert(c.digests.end(), more.begin(), more.end());
            c.holding = c.digests.size();
          } else {
            c.holding = 0;
          }
        }
      }
    });
    for (const auto& c : job->checks) {
      ReceivedFile& f = files_[c.id];
      const bool holds = !c.unreadable && c.holding == c.digests.size() &&
                         c.digests.size() == (c.claimed + piece_bytes_ - 1) / piece_bytes_;
      if (c.in_place) {
        if (holds) {
          VIMO_LOG(1, "%s was in place already", loggable_name(path_of(f)));
          f.placed = true;
          // Settled once its folder is synced.
          std::vector<std::string> in_folder = local_folder(f);
          in_folder.emplace_back();
          renamed_in_.insert(std::move(in_folder));
          settling_.push_back(f.id);
          touched_.insert(f.id);
        } else {
          // Not what was received: left alone, and the file comes anew.
          VIMO_WARNING("what holds the name of %s is not known to be it: receiving it again",
                       loggable_name(path_of(f)));
        }
        continue;
      }
      if (holds) {
        // Digested now, for a record of an older version: the next round
        // records them.
        if (c.digests.size() > f.digests.size()) touched_.insert(f.id);
        f.digests = c.digests;
        continue;
      }
      // Received again from the first piece that lost its bytes, at a
      // block the sender cuts at.
      const std::uint64_t from = c.unreadable ? 0 : c.holding * piece_bytes_ / block * block;
      VIMO_WARNING("%s lost what was received after %s of %s bytes: it is fetched again",
                   loggable_name(path_of(f)), from, c.claimed);
      set_progress(f, from);
      f.synced = from;
      f.digests = c.digests;
      cut_digests(f, from / piece_bytes_);
      touched_.insert(f.id);
    }
  }
}

}  // namespace machine
}  // namespace engine
