#pragma once
// The sending device as the receiving side calls it, through the procedures
// of a peer connection.
#include <cstdint>
#include <string>

#include "engine/machine/blocks/block_source.hh"

namespace net {
struct PeerProcedures;
}

namespace engine {
namespace machine {

/// RemoteBlockSource is the sending device reached through the procedures
/// of a peer connection; a peer that does not answer the version call is
/// taken to be at the oldest version. A sender whose version was asked
/// and that can send sealed blocks in frames without a digest is asked
/// for them so: the block's tag is their only check. A sender that answers
/// the blocks of several files in one call is asked for them so.
class RemoteBlockSource : public BlockSource {
 public:
  /// `procedures` must outlive the source; `sealing` is what the
  /// connection's handshake said of the sender (promises_sealed_blocks).
  explicit RemoteBlockSource(net::PeerProcedures& procedures, bool sealing = false);
  vimo::Version version() override;
  bool promises_sealed_blocks() const override { return sealing_; }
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
  bool reads_files() const override { return sealed_files_; }
  std::vector<SealedBlock> read_sealed_files(const std::vector<BlockAsk>& asks, std::uint64_t size,
                                             std::uint64_t received) override;
  void finish() override;

 private:
  net::PeerProcedures* procedures_;
  bool sealing_;
  bool bare_frames_ = false;
  bool sealed_files_ = false;
};

}  // namespace machine
}  // namespace engine
