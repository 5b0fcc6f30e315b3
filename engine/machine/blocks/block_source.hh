#pragma once
// engine/machine/reception/: the reception of a peer transfer's files, their
// names on this device, and the block sources it reads from.
//
// Where a reception takes its files from, whoever answers: the sending
// device or the stored copy.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional.hpp>

#include "crypto/bytes.hh"
#include "vimo/ids/version.hh"
#include "vimo/serialization/binary/file_set_form.hh"

namespace net {
class Packet;
}  // namespace net

namespace engine {
namespace machine {

using FileList = vimo::serialization::PairList;
using FileSetInfo = vimo::serialization::FileSetForm;

/// SealedBlock is a block sealed with authenticated encryption, where it
/// came in: `size` bytes at `data`, inside what `owner` keeps alive (the
/// reply packet, a downloaded chunk). Opening it works in place.
struct SealedBlock {
  std::shared_ptr<void> owner;
  unsigned char* data = nullptr;
  std::size_t size = 0;
  /// The frame it came in whose digest is still to be checked, or null:
  /// checked (net::digest_holds) before the block is opened.
  const net::Packet* frame = nullptr;
};

/// BlockAsk is one block of a call for several: its file and offset.
using BlockAsk = std::pair<std::uint32_t, std::uint64_t>;

/// BlockSource is where a reception takes its files from: the sending
/// device through the procedures of a peer connection, or the stored copy
/// the service keeps, which answers the same calls. Each call suspends
/// until the answer is in and raises the source's errors. The sending
/// device's source is RemoteBlockSource (peer_block_source.hh).
class BlockSource {
 public:
  virtual ~BlockSource() = default;
  /// The sender's protocol version.
  virtual vimo::Version version() = 0;
  /// Whether the sending device's proven handshake said that it seals its
  /// blocks (net::PeerConnection::peer_seals_blocks), whatever version is
  /// answered for it; false where no handshake tells.
  virtual bool promises_sealed_blocks() const { return false; }
  virtual std::uint64_t file_count() = 0;
  virtual std::uint64_t total_size() = 0;
  virtual std::uint64_t file_size(std::uint32_t file) = 0;
  virtual std::string file_path(std::uint32_t file) = 0;
  virtual FileList file_list() = 0;
  virtual FileSetInfo file_set() = 0;
  /// A block read with the transaction's identifier as the key.
  virtual crypto::Bytes read_block_v1(std::uint32_t file, std::uint64_t offset,
                                      std::uint64_t size) = 0;
  /// A block read with the transfer key; the sender records progress.
  virtual crypto::Bytes read_block_v2(std::uint32_t file, std::uint64_t offset,
                                      std::uint64_t size) = 0;
  /// A block read carrying the bytes received so far.
  virtual crypto::Bytes read_block_v3(std::uint32_t file, std::uint64_t offset, std::uint64_t size,
                                      std::uint64_t received) = 0;
  virtual void report_progress(std::uint64_t received) = 0;
  /// The transfer key, sealed for this device's public key.
  virtual crypto::Bytes transfer_key() = 0;
  /// From 0.10.0 on: the transfer key sealed for this device with the
  /// sender's signature (sealed_blocks.hh).
  virtual crypto::Bytes key_statement() = 0;
  /// From 0.10.0 on: a block sealed with authenticated encryption,
  /// carrying the bytes received so far. Raises BadBlock for an answer
  /// that does not hold one.
  virtual SealedBlock read_sealed(std::uint32_t file, std::uint64_t offset, std::uint64_t size,
                                  std::uint64_t received) = 0;
  /// Whether read_sealed_files answers several blocks in one call (a
  /// sender from 0.10.2 on, once its version was asked).
  virtual bool reads_files() const { return false; }
  /// From 0.10.2 on: the blocks `asks` names, each of at most `size` bytes
  /// (the rest of its file), sealed as read_sealed answers them, in the
  /// order asked, carrying the bytes received so far: one call for all.
  /// Raises BadBlock for an answer that does not hold as many blocks. A
  /// source that cannot answers them one by one.
  virtual std::vector<SealedBlock> read_sealed_files(const std::vector<BlockAsk>& asks,
                                                     std::uint64_t size, std::uint64_t received) {
    std::vector<SealedBlock> blocks;
    for (const auto& ask : asks)
      blocks.push_back(read_sealed(ask.first, ask.second, size, received));
    return blocks;
  }
  /// Tells the sender that everything arrived.
  virtual void finish() = 0;
  /// Ends what the source keeps running (the machine's end).
  virtual void stop() {}
  /// The block size the source was cut at, when it has one (a stored
  /// copy): the reception then asks for blocks of that size whatever its
  /// own setting.
  virtual boost::optional<std::uint64_t> fixed_block_size() { return boost::none; }
};

}  // namespace machine
}  // namespace engine
