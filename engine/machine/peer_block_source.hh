#pragma once
// The sending side of a peer transfer as the receiving side calls it.
#include <cstdint>
#include <memory>
#include <string>

#include <boost/optional.hpp>

#include "crypto/bytes.hh"
#include "vimo/serialization/binary/file_set_form.hh"
#include "vimo/version.hh"

namespace net {
class Packet;
struct PeerProcedures;
}  // namespace net

namespace engine {
namespace transfer {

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

/// BlockSource is where a reception takes its files from: the sending
/// device through the procedures of a peer connection, or the stored copy
/// the service keeps, which answers the same calls. Each call suspends
/// until the answer is in and raises the source's errors.
class BlockSource {
 public:
  virtual ~BlockSource();
  /// The sender's protocol version.
  virtual vimo::Version version() = 0;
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
  /// Tells the sender that everything arrived.
  virtual void finish() = 0;
  /// Ends what the source keeps running (the machine's end).
  virtual void stop();
  /// The block size the source was cut at, when it has one (a stored
  /// copy): the reception then asks for blocks of that size whatever its
  /// own setting.
  virtual boost::optional<std::uint64_t> fixed_block_size() { return boost::none; }
};

/// RemoteBlockSource is the sending device reached through the procedures
/// of a peer connection; a peer that does not answer the version call is
/// taken to be at the oldest version.
class RemoteBlockSource : public BlockSource {
 public:
  /// `procedures` must outlive the source.
  explicit RemoteBlockSource(net::PeerProcedures& procedures);
  vimo::Version version() override;
  std::uint64_t file_count() override;
  std::uint64_t total_size() override;
  std::uint64_t file_size(std::uint32_t file) override;
  std::string file_path(std::uint32_t file) override;
  FileList file_list() override;
  FileSetInfo file_set() override;
  crypto::Bytes read_block_v1(std::uint32_t file, std::uint64_t offset,
                              std::uint64_t size) override;
  crypto::Bytes read_block_v2(std::uint32_t file, std::uint64_t offset,
                              std::uint64_t size) override;
  crypto::Bytes read_block_v3(std::uint32_t file, std::uint64_t offset, std::uint64_t size,
                              std::uint64_t received) override;
  void report_progress(std::uint64_t received) override;
  crypto::Bytes transfer_key() override;
  crypto::Bytes key_statement() override;
  SealedBlock read_sealed(std::uint32_t file, std::uint64_t offset, std::uint64_t size,
                          std::uint64_t received) override;
  void finish() override;

 private:
  net::PeerProcedures* procedures_;
};

}  // namespace transfer
}  // namespace engine
