// Small files received several in one call: the rest of each comes in one
// answer with the others', from senders that answer so.
#include "engine/machine/reception/reception.hh"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/machine/blocks/peer_limits.hh"
#include "engine/machine/blocks/sealed_blocks.hh"
#include "engine/machine/file_names.hh"
#include "net/framing/frame_error.hh"
#include "net/framing/framed_stream.hh"
#include "sched/core/background.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.ReceptionBatches");

namespace engine {
namespace machine {

namespace {
constexpr const char* cannot_write = "cannot write %s: %s";
constexpr const char* other_block = "the block of %s at %s holds %s bytes, not %s";
}  // namespace

bool Reception::batched(const Claim& claim, std::uint64_t block) const {
  return claim.want <= limits::batched_file_bytes && claim.want <= block &&
         claim.offset + claim.want == files_[claim.index].size;
}

void Reception::read_small_files(BlockSource& source, const Claim& first, std::uint64_t block,
                                 const crypto::BlockKey& key) {
  // The files after it, while their rests fit: claimed before the call
  // waits, as every reader claims, so readers hold distinct files.
  std::vector<Claim> claims{first};
  std::uint64_t bytes = first.want;
  while (claims.size() < limits::blocks_per_call) {
    ++read_index_;
    if (!next_file()) break;
    const std::uint64_t rest = files_[read_index_].size - read_position_;
    const Claim next{read_index_, read_position_, rest, Landing()};
    // One that does not fit is claimed on its own by the next turn.
    if (!batched(next, block) || bytes + rest > limits::batch_bytes) break;
    read_position_ += rest;
    bytes += rest;
    claims.push_back(next);
    claims.back().landing = Landing{open_for_blocks(next.index), next.offset};
  }
  if (claims.size() == 1) {
    // Nothing came with it: asked for alone, as any block.
    Block written;
    written.file = first.index;
    written.offset = first.offset;
    written.size =
        land_sealed(source, first.index, first.offset, block, first.want, key, first.landing);
    if (written.file == write_index_ && written.offset == write_position_) next_block_.open();
    blocks_.put(written);
    return;
  }
  std::vector<BlockAsk> asks;
  for (const auto& c : claims) asks.emplace_back(c.index, c.offset);
  VIMO_LOG(4, "asking for %s files of %s bytes in all", asks.size(), bytes);

  // Opened where they came in and written from there, in one job that owns
  // the blocks, a copy of the key and the open files.
  struct Landed {
    crypto::Bytes context;
    SealedBlock sealed;
    Landing landing;
    std::uint64_t want = 0;
    std::size_t plain = 0;
    bool refused = false;
    int failure = 0;
  };
  struct Job {
    crypto::BlockKey key;
    std::vector<Landed> blocks;
    bool damaged = false;
  };
  auto job = std::make_shared<Job>();
  job->key = key;
  {
    std::vector<SealedBlock> sealed = source.read_sealed_files(asks, block, received());
    check_room_before_writing(bytes);
    if (sealed.size() != claims.size())
      throw BadBlock(vimo::format_string("%s blocks came for the %s files asked for", sealed.size(),
                                         claims.size()));
    for (std::size_t i = 0; i < claims.size(); ++i) {
      Landed landed;
      landed.context = block_context(claims[i].index, claims[i].offset);
      landed.sealed = std::move(sealed[i]);
      landed.landing = claims[i].landing;
      landed.want = claims[i].want;
      job->blocks.push_back(std::move(landed));
    }
  }
  const auto land = [job] {
    // The frame first, once for all of them: one changed on its way is
    // the connection's fault.
    const net::Packet* frame = job->blocks.front().sealed.frame;
    if (frame && !net::digest_holds(*frame)) {
      job->damaged = true;
      return;
    }
    for (auto& b : job->blocks) {
      try {
        b.plain =
            job->key.open_in_place(b.sealed.data, b.sealed.size, crypto::BytesView(b.context));
      } catch (const crypto::AuthenticationError&) {
        b.refused = true;
        continue;
      }
      // Written only when it holds what is still expected.
      if (b.plain == b.want)
        b.failure =
            write_landing(b.landing, b.sealed.data + crypto::BlockKey::nonce_bytes, b.plain);
    }
  };
  // Small blocks are opened and written here, as one alone would be: a
  // hand-over to the pool costs more than their work.
  if (bytes / claims.size() < limits::pool_block_bytes)
    land();
  else
    sched::background(land);
  if (job->damaged) throw net::FrameDigestError();

  for (std::size_t i = 0; i < claims.size(); ++i) {
    Landed& b = job->blocks[i];
    const Claim& c = claims[i];
    const std::string path = path_of(files_[c.index]);
    if (b.refused) {
      VIMO_WARNING("the block of %s at %s failed its check: it is fetched again alone",
                   loggable_name(path), c.offset);
      b.plain = land_sealed(source, c.index, c.offset, block, c.want, key, c.landing);
    } else if (b.plain != c.want) {
      throw BadBlock(
          vimo::format_string(other_block, loggable_name(path), c.offset, b.plain, c.want));
    } else if (b.failure) {
      throw ReceiveFileError(
          vimo::format_string(cannot_write, loggable_name(path), std::strerror(b.failure)));
    }
  }
  // Each was the whole rest of its file: nothing more is written into it.
  for (const auto& c : claims) open_files_.erase(c.index);
  job.reset();
  // All in at once: a put that waits for room with blocks of the batch
  // still to come could hold back the one the writer needs next.
  std::vector<Block> written;
  for (const auto& c : claims) {
    Block b;
    b.file = c.index;
    b.offset = c.offset;
    b.size = c.want;
    if (b.file == write_index_ && b.offset == write_position_) next_block_.open();
    written.push_back(b);
  }
  blocks_.put_all(std::move(written));
}

}  // namespace machine
}  // namespace engine
