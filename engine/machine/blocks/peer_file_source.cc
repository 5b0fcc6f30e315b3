#include "engine/machine/blocks/peer_file_source.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include <boost/filesystem/operations.hpp>

#include "engine/config/private_files.hh"
#include "engine/machine/blocks/peer_limits.hh"
#include "engine/machine/blocks/sealed_blocks.hh"
#include "engine/machine/file_names.hh"
#include "engine/texts.hh"
#include "net/framing/framed_stream.hh"
#include "net/procedures/peer_procedures.hh"
#include "sched/core/background.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.FileSource");

namespace engine {
namespace machine {

namespace bfs = boost::filesystem;

namespace {
/// Whether a file's status is the one recorded when it was added: a regular
/// file of that size, modification time and, where recorded, status change
/// time and inode.
bool as_added(const struct stat& st, std::uint64_t size, std::int64_t modified,
              std::int64_t changed, std::uint64_t inode) {
  return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == size &&
         modified_ns(st) == modified && (changed == 0 || changed_ns(st) == changed) &&
         (inode == 0 || static_cast<std::uint64_t>(st.st_ino) == inode);
}
}  // namespace

SourceFileError::SourceFileError(const std::string& message) : vimo::Error(message) {}

std::int64_t modified_ns(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

std::int64_t changed_ns(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

FileSource::~FileSource() { close_files(); }

void FileSource::close_files() {
  for (auto& entry : open_) ::close(entry.second.first);
  open_.clear();
}

int FileSource::open_file(std::uint32_t id) {
  ++reads_;
  auto found = open_.find(id);
  if (found != open_.end()) {
    found->second.second = reads_;
    return found->second.first;
  }
  const SentFile& f = files_[id];
  const bfs::path full = bfs::path(root_of(f)) / relative_of(f);
  const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    throw SourceFileError(
        vimo::format_string("cannot read %s: %s", relative_of(f), std::strerror(errno)));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !as_added(st, f.size, f.modified, f.changed, f.inode)) {
    ::close(fd);
    throw SourceFileError(
        vimo::format_string("file changed since it was added: %s", relative_of(f)));
  }
  // The least recently read file makes room.
  if (open_.size() >= limits::open_files_max) {
    auto oldest = open_.begin();
    for (auto it = open_.begin(); it != open_.end(); ++it)
      if (it->second.second < oldest->second.second) oldest = it;
    ::close(oldest->second.first);
    open_.erase(oldest);
  }
  open_[id] = {fd, reads_};
  return fd;
}

/// ReadJob reads one block on the pool. It owns a copy of the descriptor,
/// the keys and the buffers: a serving coroutine terminated meanwhile
/// leaves it nothing to touch.
struct FileSource::ReadJob {
  int fd = -1;
  std::uint64_t offset = 0, want = 0, size = 0;
  std::int64_t modified = 0, changed_at = 0;
  std::uint64_t inode = 0;
  int failure = 0;
  bool changed = false;
  ~ReadJob() {
    if (fd >= 0) ::close(fd);
  }
  /// Reads `want` bytes into `to`; false (with `failure` or `changed`
  /// set) when the file could not be read whole as it was added.
  bool read(unsigned char* to) {
    std::uint64_t got = 0;
    while (got < want) {
      const ssize_t n = ::pread(fd, to + got, want - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failure = errno;
        return false;
      }
      if (n == 0) break;
      got += static_cast<std::uint64_t>(n);
    }
    struct stat st;
    if (got != want || ::fstat(fd, &st) != 0 || !as_added(st, size, modified, changed_at, inode)) {
      changed = true;
      return false;
    }
    return true;
  }
  /// Raises SourceFileError for a read that failed, naming `relative`.
  void raise_failure(const std::string& relative) const {
    if (failure)
      throw SourceFileError(
          vimo::format_string("cannot read %s: %s", relative, std::strerror(failure)));
    if (changed)
      throw SourceFileError(vimo::format_string("file changed since it was added: %s", relative));
  }
};

std::shared_ptr<FileSource::ReadJob> FileSource::read_job(std::uint32_t id, std::uint64_t offset,
                                                          std::uint64_t size) {
  if (id >= files_.size()) throw vimo::Error(vimo::format_string("no file %s", id));
  if (size > limits::block_size_max)
    throw vimo::Error(vimo::format_string("a block of %s bytes was asked for", size));
  const SentFile& f = files_[id];
  if (offset > f.size)
    throw vimo::Error(
        vimo::format_string("offset %s is past the end of %s", offset, relative_of(f)));
  const int fd = open_file(id);
  auto job = std::make_shared<ReadJob>();
  job->fd = ::dup(fd);
  job->offset = offset;
  job->want = std::min(size, f.size - offset);
  job->size = f.size;
  job->modified = f.modified;
  job->changed_at = f.changed;
  job->inode = f.inode;
  if (job->fd < 0)
    throw SourceFileError(
        vimo::format_string("cannot read %s: %s", relative_of(f), std::strerror(errno)));
  return job;
}

crypto::Bytes FileSource::read_encrypted(std::uint32_t id, std::uint64_t offset,
                                         std::uint64_t size) {
  auto job = read_job(id, offset, size);
  const std::string relative = relative_of(files_[id]);
  struct Sealing {
    crypto::SecretKey key;
    crypto::Bytes sealed;
  };
  auto sealing = std::make_shared<Sealing>(Sealing{content_key_, crypto::Bytes()});
  sched::background([job, sealing] {
    crypto::Bytes plain(static_cast<std::int64_t>(job->want));
    if (!job->read(plain.data())) return;
    sealing->sealed = sealing->key.encrypt_object(plain);
    plain.wipe();
  });
  job->raise_failure(relative);
  note_sent(id, offset, offset + job->want);
  return std::move(sealing->sealed);
}

std::size_t FileSource::sealed_offset(std::uint64_t plain) {
  return 1 + bytes_form_head(plain + crypto::BlockKey::overhead).size();
}

net::RawResult FileSource::read_sealed(std::uint32_t id, std::uint64_t offset, std::uint64_t size,
                                       std::uint64_t acknowledged,
                                       const boost::optional<net::FrameHead>& frame, bool bare) {
  auto job = read_job(id, offset, size);
  const std::string relative = relative_of(files_[id]);
  // The answer is built where it leaves: the success marker and the form's
  // head, then the nonce, the bytes read in place, sealed where they lie,
  // and the tag; the frame's digest follows in the same job.
  struct Sealing {
    crypto::BlockKey key;
    crypto::Bytes context;
    boost::optional<net::FrameHead> frame;
    bool bare = false;
    net::RawResult answer;
  };
  auto sealing = std::make_shared<Sealing>();
  sealing->key = block_key_;
  sealing->context = block_context(id, offset);
  sealing->frame = frame;
  sealing->bare = bare;
  const auto seal = [job, sealing] {
    const std::uint64_t sealed = job->want + crypto::BlockKey::overhead;
    const std::string head = bytes_form_head(sealed);
    net::Packet& packet = sealing->answer.packet;
    packet.take(net::Packet(1 + head.size() + sealed));
    unsigned char* p = packet.data();
    p[0] = net::answer_success;
    std::memcpy(p + 1, head.data(), head.size());
    unsigned char* block = p + 1 + head.size();
    if (!job->read(block + crypto::BlockKey::nonce_bytes)) return;
    sealing->key.seal_in_place(block, job->want, crypto::BytesView(sealing->context));
    sealing->answer.offset = 1;
    if (sealing->frame) {
      if (sealing->bare)
        net::leave_undigested(*sealing->frame, packet);
      else
        net::digest_ahead(*sealing->frame, packet);
    }
  };
  if (job->want < limits::pool_block_bytes)
    seal();
  else
    sched::background(seal);
  job->raise_failure(relative);
  note_sent(id, offset, offset + job->want);
  acknowledge(acknowledged);
  save_now_and_then();
  return std::move(sealing->answer);
}

net::RawResult FileSource::read_sealed_files(
    const std::vector<std::pair<std::uint32_t, std::uint64_t>>& asks, std::uint64_t size,
    std::uint64_t acknowledged, const boost::optional<net::FrameHead>& frame) {
  if (asks.empty() || asks.size() > limits::blocks_per_call)
    throw vimo::Error(vimo::format_string("%s blocks were asked for in one call", asks.size()));
  // Every block is checked and its file opened before anything is read.
  struct Sealing {
    crypto::BlockKey key;
    std::vector<std::shared_ptr<ReadJob>> jobs;
    std::vector<crypto::Bytes> contexts;
    boost::optional<net::FrameHead> frame;
    net::RawResult answer;
    /// The block that could not be read, when one could not.
    boost::optional<std::size_t> failed;
  };
  auto sealing = std::make_shared<Sealing>();
  sealing->key = block_key_;
  sealing->frame = frame;
  std::uint64_t plain = 0;
  for (const auto& ask : asks) {
    sealing->jobs.push_back(read_job(ask.first, ask.second, size));
    sealing->contexts.push_back(block_context(ask.first, ask.second));
    plain += sealing->jobs.back()->want;
  }
  if (plain > limits::block_size_max)
    throw vimo::Error(vimo::format_string("%s bytes were asked for in one call", plain));
  // Built where it leaves, as read_sealed builds one block: the success
  // marker and the count, then each block's form head, nonce, the bytes
  // read in place and sealed where they lie, and its tag.
  const auto seal = [sealing, plain] {
    const std::size_t head = bytes_form_head(0).size();
    const std::size_t count = sealing->jobs.size();
    net::Packet& packet = sealing->answer.packet;
    packet.take(net::Packet(1 + 4 + count * (head + crypto::BlockKey::overhead) + plain));
    unsigned char* p = packet.data();
    *p++ = net::answer_success;
    for (int i = 0; i < 4; ++i) *p++ = static_cast<unsigned char>(count >> (8 * i));
    for (std::size_t b = 0; b < count; ++b) {
      ReadJob& job = *sealing->jobs[b];
      const std::string form = bytes_form_head(job.want + crypto::BlockKey::overhead);
      std::memcpy(p, form.data(), form.size());
      p += form.size();
      if (!job.read(p + crypto::BlockKey::nonce_bytes)) {
        sealing->failed = b;
        return;
      }
      sealing->key.seal_in_place(p, job.want, crypto::BytesView(sealing->contexts[b]));
      p += job.want + crypto::BlockKey::overhead;
    }
    sealing->answer.offset = 1;
    if (sealing->frame) net::leave_undigested(*sealing->frame, packet);
  };
  // Small blocks are read and sealed here, as one alone would be: a
  // hand-over to the pool costs more than their work.
  if (plain / asks.size() < limits::pool_block_bytes)
    seal();
  else
    sched::background(seal);
  if (sealing->failed)
    sealing->jobs[*sealing->failed]->raise_failure(
        relative_of(files_[asks[*sealing->failed].first]));
  for (std::size_t b = 0; b < asks.size(); ++b)
    note_sent(asks[b].first, asks[b].second, asks[b].second + sealing->jobs[b]->want);
  acknowledge(acknowledged);
  save_now_and_then();
  return std::move(sealing->answer);
}

void FileSource::note_sent(std::uint32_t id, std::uint64_t offset, std::uint64_t end) {
  SentFile& f = files_[id];
  unsaved_bytes_ += end - offset;
  if (end <= f.sent) return;
  record_.touch(id);
  auto& ahead = ahead_[id];
  if (offset > f.sent) {
    // Past a gap: kept until the gap is handed out too, merged with its
    // neighbours.
    auto next = ahead.lower_bound(offset);
    if (next != ahead.begin() && std::prev(next)->second >= offset) {
      --next;
      next->second = std::max(next->second, end);
    } else if (next != ahead.end() && next->first <= end) {
      const std::uint64_t last = std::max(next->second, end);
      ahead.erase(next);
      next = ahead.emplace(offset, last).first;
    } else if (ahead.size() < limits::sent_ranges_max) {
      next = ahead.emplace(offset, end).first;
    } else {
      return;
    }
    for (auto after = std::next(next); after != ahead.end() && after->first <= next->second;
         after = ahead.erase(after))
      next->second = std::max(next->second, after->second);
    return;
  }
  f.sent = std::min(end, f.size);
  // The ranges the gap held back follow.
  while (!ahead.empty() && ahead.begin()->first <= f.sent) {
    f.sent = std::max(f.sent, std::min(ahead.begin()->second, f.size));
    ahead.erase(ahead.begin());
  }
  if (ahead.empty()) ahead_.erase(id);
}

crypto::Bytes FileSource::read_encrypted_tracked(std::uint32_t id, std::uint64_t offset,
                                                 std::uint64_t size) {
  crypto::Bytes block = read_encrypted(id, offset, size);
  // Everything before the block arrived, as far as it was handed out.
  if (offset == 0) {
    if (id > 0) raise_progress(id - 1, files_[id - 1].sent);
  } else {
    raise_progress(id, std::min(offset, files_[id].sent));
  }
  save_now_and_then();
  return block;
}

void FileSource::acknowledge(std::uint64_t total) {
  const std::uint64_t have = transferred();
  if (total <= have) return;
  std::uint64_t left = std::min(total, total_size()) - have;
  // As one stream of all the files: a file takes only what was handed out
  // of it, and the next one only once it is whole. The whole ones before
  // it take nothing: the walk starts after them.
  while (acknowledged_from_ < files_.size() &&
         files_[acknowledged_from_].progress == files_[acknowledged_from_].size)
    ++acknowledged_from_;
  for (std::uint32_t i = acknowledged_from_; i < files_.size() && left > 0; ++i) {
    const SentFile& f = files_[i];
    const std::uint64_t take = std::min(left, f.sent - f.progress);
    raise_progress(i, f.progress + take);
    left -= take;
    if (f.progress < f.size) break;
  }
}

crypto::Bytes FileSource::read_encrypted_acknowledged(std::uint32_t id, std::uint64_t offset,
                                                      std::uint64_t size,
                                                      std::uint64_t acknowledged) {
  crypto::Bytes block = read_encrypted(id, offset, size);
  acknowledge(acknowledged);
  save_now_and_then();
  return block;
}

void FileSource::mark_stored(std::uint32_t id, std::uint64_t offset) {
  // The files before `stored_from_` are whole in the stored copy already.
  for (std::uint32_t i = stored_from_; i < files_.size() && i <= id; ++i) {
    SentFile& f = files_[i];
    const std::uint64_t stored = i < id ? f.size : std::max(f.stored, std::min(offset, f.size));
    if (stored != f.stored) record_.touch(i);
    f.stored = stored;
  }
  while (stored_from_ < files_.size() && files_[stored_from_].stored == files_[stored_from_].size)
    ++stored_from_;
}

void FileSource::finished() {
  VIMO_LOG(2, "the receiver has everything");
  for (std::uint32_t i = 0; i < files_.size(); ++i) {
    const SentFile& f = files_[i];
    if (f.sent < f.size)
      VIMO_WARNING("the receiver reported the end, but %s was handed out only up to %s of %s",
                   relative_of(f), f.sent, f.size);
    raise_progress(i, f.sent);
  }
  finished_barrier.open();
  close_files();
}

void FileSource::hold_if(const char* call) {
  if (held_ != call) return;
  VIMO_WARNING("%s: holding the call (%s is set)", call, texts::env_test_hold_call);
  never_.wait();
}

void FileSource::install(net::PeerProcedures& p, const std::string& transaction_id) {
  p.file_count.set_handler([this] { return file_count(); });
  p.total_size.set_handler([this] { return total_size(); });
  p.file_size.set_handler([this](std::uint32_t id) { return file_size(id); });
  p.file_path.set_handler([this](std::uint32_t id) { return relative_path(id); });
  p.read_block_v1.set_handler([](std::uint32_t, std::uint64_t, std::uint64_t) -> crypto::Bytes {
    throw vimo::Error("blocks are only sent under the transfer key");
  });
  p.report_progress.set_handler([](std::uint64_t) {});
  p.version.set_handler([this] {
    hold_if("version");
    return answered_version_;
  });
  p.transfer_key.set_handler([this] { return encrypted_key(); });
  p.read_block_v2.set_handler([this](std::uint32_t id, std::uint64_t offset, std::uint64_t size) {
    return read_encrypted_tracked(id, offset, size);
  });
  p.finish.set_handler([this] { finished(); });
  p.file_list.set_raw_handler([this] { return file_list_answer(); });
  p.read_block_v3.set_handler(
      [this](std::uint32_t id, std::uint64_t offset, std::uint64_t size, std::uint64_t ack) {
        return read_encrypted_acknowledged(id, offset, size, ack);
      });
  p.file_set.set_raw_handler([this] {
    hold_if("file_set");
    return file_set_answer();
  });
  p.key_statement.set_handler([this, transaction_id] { return key_statement(transaction_id); });
  net::ProcedureTable& table = p.table;
  p.read_sealed.set_handler([this, &table](std::uint32_t id, std::uint64_t offset,
                                           std::uint64_t size, std::uint64_t ack) {
    // The answer goes on the call's channel, straight on the framed
    // connection: its digest is taken with the sealing.
    hold_if("blocks");
    return read_sealed(id, offset, size, ack, net::channel_head(table.answering()));
  });
  p.read_sealed_bare.set_handler([this, &table](std::uint32_t id, std::uint64_t offset,
                                                std::uint64_t size, std::uint64_t ack) {
    // As read_sealed, for a receiver that opens the block where it comes
    // in: the block's tag tells it a changed byte, no frame digest is
    // taken.
    hold_if("blocks");
    return read_sealed(id, offset, size, ack, net::channel_head(table.answering()), true);
  });
  p.read_sealed_files.set_handler([this, &table](const net::PeerProcedures::BlockAsks& asks,
                                                 std::uint64_t size, std::uint64_t ack) {
    // Answered as read_sealed_bare answers one block: the tags tell a
    // changed byte.
    hold_if("blocks");
    return read_sealed_files(asks, size, ack, net::channel_head(table.answering()));
  });
}

}  // namespace machine
}  // namespace engine
