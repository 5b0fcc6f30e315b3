/*
 * Answers questions about a peer's files and blocks by calling the peer's procedures. Most methods
 * pass one call straight through. The two sealed reads take the raw answer with its frame digest
 * still unchecked, find the blocks inside the packet and hand out pointers into it, each block
 * sharing ownership of the packet. version() settles which procedure read_sealed calls, so it
 * belongs before the first sealed read.
 */
#include "engine/machine/reception/peer_block_source.hh"

#include <cstring>

#include "engine/machine/blocks/sealed_blocks.hh"
#include "engine/machine/reception/reception.hh"
#include "net/framing/frame_error.hh"
#include "net/framing/framed_stream.hh"
#include "net/procedures/peer_procedures.hh"
#include "vimo/core/format.hh"

namespace engine {
namespace machine {

// Only the address of the procedures is kept, so they must outlive this source.
RemoteBlockSource::RemoteBlockSource(net::PeerProcedures& procedures, bool sealing)
    : procedures_(&procedures), sealing_(sealing) {}

vimo::Version RemoteBlockSource::version() {
  const vimo::Version version = procedures_->peer_version();
  // Negating "less than" lets the named version itself count as new enough.
  bare_frames_ = !(version < bare_block_frames_version());
  sealed_files_ = !(version < sealed_files_version());
  return version;
}
std::uint64_t RemoteBlockSource::file_count() { return procedures_->file_count.call(); }
std::uint64_t RemoteBlockSource::total_size() { return procedures_->total_size.call(); }
std::uint64_t RemoteBlockSource::file_size(std::uint32_t file) {
  return procedures_->file_size.call(file);
}
std::string RemoteBlockSource::file_path(std::uint32_t file) {
  return procedures_->file_path.call(file);
}
FileList RemoteBlockSource::file_list() { return procedures_->file_list.call(); }
FileSetInfo RemoteBlockSource::file_set() { return procedures_->file_set.call(); }
crypto::Bytes RemoteBlockSource::read_block_v1(std::uint32_t file, std::uint64_t offset,
                                               std::uint64_t size) {
  return procedures_->read_block_v1.call(file, offset, size);
}
crypto::Bytes RemoteBlockSource::read_block_v2(std::uint32_t file, std::uint64_t offset,
                                               std::uint64_t size) {
  return procedures_->read_block_v2.call(file, offset, size);
}
crypto::Bytes RemoteBlockSource::read_block_v3(std::uint32_t file, std::uint64_t offset,
                                               std::uint64_t size, std::uint64_t received) {
  return procedures_->read_block_v3.call(file, offset, size, received);
}
void RemoteBlockSource::report_progress(std::uint64_t received) {
  procedures_->report_progress.call(received);
}
crypto::Bytes RemoteBlockSource::transfer_key() { return procedures_->transfer_key.call(); }
void RemoteBlockSource::finish() { procedures_->finish.call(); }
crypto::Bytes RemoteBlockSource::key_statement() { return procedures_->key_statement.call(); }

SealedBlock RemoteBlockSource::read_sealed(std::uint32_t file, std::uint64_t offset,
                                           std::uint64_t size, std::uint64_t received) {
  // The frame's digest is checked with the opening, in one job; a frame
  // without one is checked by the opening alone.
  net::RawResult answer = (bare_frames_ ? procedures_->read_sealed_bare : procedures_->read_sealed)
                              .call_unchecked(file, offset, size, received);
  // A bare frame has no digest to test, so both the error path and `frame` below depend on this.
  // It counts only if bare frames were asked for.
  const bool bare = bare_frames_ && net::came_bare(answer.packet);
  // The answer is the success marker and one byte string's binary form:
  // taken where it lies, its head checked against the length it implies.
  static const std::size_t head = bytes_form_head(0).size();
  const std::size_t total = answer.packet.size();
  // A short answer gives 0 instead of wrapping below zero. If the offset were 1 and the head 5
  // bytes, an answer of 1000 bytes would hold a block of 994.
  const std::size_t sealed = total < answer.offset + head ? 0 : total - answer.offset - head;
  // The head is rebuilt from the length the packet implies and compared whole, so a block that
  // claims more or fewer bytes than arrived does not match.
  const std::string expected = bytes_form_head(sealed);
  if (total < answer.offset + head ||
      std::memcmp(answer.packet.data() + answer.offset, expected.data(), head) != 0) {
    // What the frame carried was changed on its way, or the sender got it
    // wrong.
    if (!bare && !net::digest_holds(answer.packet)) throw net::FrameDigestError();
    if (total < answer.offset + head)
      throw BadBlock(vimo::format_string("an answer of %s bytes holds no block", total));
    throw BadBlock(vimo::format_string("an answer of %s bytes is not one block", total));
  }
  // The pointers below are taken after this move, from the packet's final place; answer.offset is
  // a separate member and stays readable.
  auto packet = std::make_shared<net::Packet>(std::move(answer.packet));
  SealedBlock block;
  block.data = packet->data() + answer.offset + head;
  block.size = sealed;
  // Set when a digest is still to be checked, so that whoever opens the block can do it. The
  // pointer is plain and lives only as long as `owner`.
  if (packet->unchecked_digest && !bare) block.frame = packet.get();
  block.owner = std::move(packet);
  return block;
}

std::vector<SealedBlock> RemoteBlockSource::read_sealed_files(const std::vector<BlockAsk>& asks,
                                                              std::uint64_t size,
                                                              std::uint64_t received) {
  net::RawResult answer = procedures_->read_sealed_files.call_unchecked(asks, size, received);
  const bool bare = net::came_bare(answer.packet);
  auto packet = std::make_shared<net::Packet>(std::move(answer.packet));
  const unsigned char* const begin = packet->data();
  const std::size_t total = packet->size();
  static const std::size_t head = bytes_form_head(0).size();
  // What the frame carried was changed on its way, or the sender got it
  // wrong: a frame with a digest tells which.
  const auto wrong = [&](const std::string& what) {
    // Throws on both paths, and the parsing below relies on that: nothing after a call to it runs.
    // A failed digest is reported as damage to the frame, otherwise the answer itself is at fault.
    if (!bare && !net::digest_holds(*packet)) throw net::FrameDigestError();
    throw BadBlock(vimo::format_string("an answer of %s bytes %s", total, what));
  };
  // A count, then each block as its byte string's binary form, taken where
  // it lies.
  std::size_t at = answer.offset;
  if (total < at + 4) wrong("holds no count of blocks");
  std::uint32_t count = 0;
  // Lowest byte first: 3 0 0 0 reads as 3.
  for (int i = 0; i < 4; ++i) count |= static_cast<std::uint32_t>(begin[at + i]) << (8 * i);
  at += 4;
  // Comes before the reserve, so the number of blocks allocated is the caller's own, not one the
  // peer picked.
  if (count != asks.size())
    wrong(vimo::format_string("holds %s blocks, not the %s asked for", count, asks.size()));
  std::vector<SealedBlock> blocks;
  blocks.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The head is read only when all its bytes are there; a short rest gives none, just like a
    // head that yields no length.
    const boost::optional<std::uint64_t> length =
        total < at + head ? boost::none : bytes_form_length(begin + at);
    // Compares the length with what is left instead of adding it to `at`, where a huge value could
    // wrap. The subtraction cannot go below zero, because a missing head has already stopped the
    // test.
    if (!length || *length > total - at - head)
      wrong(vimo::format_string("does not hold block %s of %s", i + 1, count));
    SealedBlock block;
    // Each block holds the same packet, which is freed when the last of them goes.
    block.owner = packet;
    block.data = packet->data() + at + head;
    block.size = static_cast<std::size_t>(*length);
    if (packet->unchecked_digest && !bare) block.frame = packet.get();
    blocks.push_back(std::move(block));
    at += head + static_cast<std::size_t>(*length);
  }
  // The blocks must fill the packet exactly; bytes left over make the whole answer wrong.
  if (at != total) wrong("holds more than the blocks asked for");
  return blocks;
}

}  // namespace machine
}  // namespace engine
