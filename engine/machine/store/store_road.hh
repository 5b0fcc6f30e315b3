#pragma once
// The road of a peer transfer through the stored copy that the service
// keeps for a recipient who cannot be reached.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/machine/blocks/peer_store_road.hh"
#include "engine/transfer/transfer_buffer.hh"

namespace engine {
namespace machine {

/// The plain bytes of one stored block: the stored copy is cut at this
/// size whatever the receiving device's own block setting.
constexpr std::uint64_t stored_block_size = 262144;

/// StoreBlockSource answers a reception from the stored copy: the
/// transfer's description and its encrypted blocks as the sender stored
/// them. Each call suspends while the storage answers.
class StoreBlockSource : public BlockSource {
 public:
  explicit StoreBlockSource(std::unique_ptr<transfer::TransferBuffer> buffer);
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
  boost::optional<std::uint64_t> fixed_block_size() override { return stored_block_size; }

 private:
  std::unique_ptr<transfer::TransferBuffer> buffer_;
};

/// StoreRoad uploads a sending machine's blocks, sealed with authenticated
/// encryption, and its signed transfer key into the stored copy with
/// several coroutines, keeping the acknowledged position in the
/// file source's snapshot so that an interrupted upload resumes, and tells
/// the service when everything is stored (record status 10); the receiving
/// side reads the blocks back. The stored copy is the service's object
/// store (access from the service's answer to an access query), or a local
/// folder when the environment names one.
class StoreRoad : public PeerStoreRoad {
 public:
  explicit StoreRoad(MachineHost& host);
  std::uint64_t send(PeerStoreSender& sender) override;
  std::unique_ptr<BlockSource> open(PeerStoreReceiver& receiver) override;

 private:
  /// The buffer of `machine`'s transaction: for sending when `files` is set.
  std::unique_ptr<transfer::TransferBuffer> buffer(TransferMachine& machine, const FileList* files,
                                                   std::uint64_t total, const crypto::Bytes* key);
  MachineHost& host_;
};

}  // namespace machine
}  // namespace engine
