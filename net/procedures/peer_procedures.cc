/*
 * Registers the transfer's procedures on one table and asks the peer for its version. Both devices
 * build the same object, so a procedure has the same number on either side. A peer that answers
 * the version call with a failure still gets a usable version.
 */
#include "net/procedures/peer_procedures.hh"

#include "net/framing/frame_error.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("net.PeerProcedures");

namespace net {

// Members are initialized in the order the class declares them, and each `add` takes the next
// number: `file_count` gets 0, `version` 6 and `read_sealed_files` 16. Inserting or moving a
// member would renumber those after it and break calls with existing peers, so new ones go last.
// `table` comes first because the others register on it.
PeerProcedures::PeerProcedures(ChannelMux& mux, const std::string& label)
    : table(mux, label),
      file_count(table.add<std::uint64_t>("file_count")),
      total_size(table.add<std::uint64_t>("total_size")),
      file_size(table.add<std::uint64_t, std::uint32_t>("file_size")),
      file_path(table.add<std::string, std::uint32_t>("file_path")),
      read_block_v1(
          table.add<crypto::Bytes, std::uint32_t, std::uint64_t, std::uint64_t>("read_block_v1")),
      report_progress(table.add<void, std::uint64_t>("report_progress")),
      version(table.add<vimo::Version>("version")),
      transfer_key(table.add<crypto::Bytes>("transfer_key")),
      read_block_v2(
          table.add<crypto::Bytes, std::uint32_t, std::uint64_t, std::uint64_t>("read_block_v2")),
      finish(table.add<void>("finish")),
      file_list(table.add<FileList>("file_list")),
      read_block_v3(
          table.add<crypto::Bytes, std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t>(
              "read_block_v3")),
      file_set(table.add<FileSet>("file_set")),
      key_statement(table.add<crypto::Bytes>("key_statement")),
      read_sealed(table.add<RawResult, std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t>(
          "read_sealed")),
      read_sealed_bare(
          table.add<RawResult, std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t>(
              "read_sealed_bare")),
      read_sealed_files(
          table.add<RawResult, BlockAsks, std::uint64_t, std::uint64_t>("read_sealed_files")) {}

vimo::Version PeerProcedures::peer_version() const {
  try {
    return version.call();
  } catch (const ProtocolError& e) {
    // A failure reply reaches this point as the ProtocolError that `raise_failure` throws.
    VIMO_LOG(2, "%s: the peer answers no version (%s); taking %s", table, e.what(),
             oldest_version());
    return oldest_version();
  }
}

}  // namespace net
