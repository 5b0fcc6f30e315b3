#pragma once
// The procedures that the two devices of a direct transfer call on each
// other: the sending side serves the transfer's files through them, the
// receiving side calls them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "crypto/bytes.hh"
#include "crypto/raw_form.hh"
#include "net/procedures/procedure_table.hh"
#include "vimo/ids/version.hh"
#include "vimo/serialization/binary/file_set_form.hh"
#include "vimo/serialization/binary/standard_forms.hh"

namespace net {

/// PeerProcedures is the procedure table of a direct transfer with its
/// seventeen procedures, registered in the order the protocol fixes (their
/// numbers are 0 to 16 in the order of the members; peers before 0.10.0
/// know the first thirteen, peers at 0.10.0 the first fifteen, peers at
/// 0.10.1 the first sixteen). Both sides
/// build it
/// on their multiplexer; the sender installs a handler on every procedure,
/// the receiver on `version` only, and both run the serve loop.
///
///     net::PeerProcedures procedures(mux);
///     procedures.version.set_handler([] { return net::PeerProcedures::own_version(); });
///     vimo::Version theirs = procedures.peer_version();
struct PeerProcedures {
  using FileSet = vimo::serialization::FileSetForm;
  using FileList = vimo::serialization::PairList;
  /// Blocks asked for in one call: file and offset of each.
  using BlockAsks = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

  explicit PeerProcedures(ChannelMux& mux, const std::string& label = std::string());
  PeerProcedures(const PeerProcedures&) = delete;
  PeerProcedures& operator=(const PeerProcedures&) = delete;

  /// The version both sides answer `version` with.
  static vimo::Version own_version() { return vimo::Version(0, 10, 2); }
  /// The version taken for a peer that does not answer `version`.
  static vimo::Version oldest_version() { return vimo::Version(0, 7, 0); }
  /// Calls `version` (suspends); a peer that answers it with a failure is
  /// taken to be at oldest_version().
  vimo::Version peer_version() const;

  ProcedureTable table;
  RemoteProcedure<std::uint64_t> file_count;
  RemoteProcedure<std::uint64_t> total_size;
  RemoteProcedure<std::uint64_t, std::uint32_t> file_size;
  RemoteProcedure<std::string, std::uint32_t> file_path;
  RemoteProcedure<crypto::Bytes, std::uint32_t, std::uint64_t, std::uint64_t> read_block_v1;
  RemoteProcedure<void, std::uint64_t> report_progress;
  RemoteProcedure<vimo::Version> version;
  RemoteProcedure<crypto::Bytes> transfer_key;
  RemoteProcedure<crypto::Bytes, std::uint32_t, std::uint64_t, std::uint64_t> read_block_v2;
  RemoteProcedure<void> finish;
  RemoteProcedure<FileList> file_list;
  RemoteProcedure<crypto::Bytes, std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t>
      read_block_v3;
  RemoteProcedure<FileSet> file_set;
  /// From 0.10.0 on: the transfer key sealed for the receiving device with
  /// the sender's signature, and one block sealed with authenticated
  /// encryption (file, offset, size, the receiver's total so far).
  RemoteProcedure<crypto::Bytes> key_statement;
  RemoteProcedure<RawResult, std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t>
      read_sealed;
  /// From 0.10.1 on: read_sealed, its answer framed without a digest
  /// (net::leave_undigested): the block's own tag tells a changed byte.
  RemoteProcedure<RawResult, std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t>
      read_sealed_bare;
  /// From 0.10.2 on: the blocks of several files in one call (the blocks
  /// asked for, the most bytes of each, the receiver's total so far),
  /// answered as a u32 count and each block in the binary form of the
  /// byte string read_sealed answers with, in the order asked, in a frame
  /// without a digest.
  RemoteProcedure<RawResult, BlockAsks, std::uint64_t, std::uint64_t> read_sealed_files;
};

}  // namespace net
