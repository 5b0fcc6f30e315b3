#pragma once
// What the reception tests put between a receiver and a real sender: a
// block source that hands every call on, for carriers that change or note
// some of them, and the sender's serving of its calls.
#include <memory>
#include <string>

#include "engine/machine/blocks/block_source.hh"
#include "net/procedures/peer_procedures.hh"
#include "sched/core/thread.hh"
#include "sched/exceptions.hh"

namespace engine_test {

/// Hands every call to `inner`; calls for several blocks are asked one by
/// one through read_sealed (the base's way) unless a carrier says more.
struct ForwardingSource : engine::machine::BlockSource {
  explicit ForwardingSource(engine::machine::BlockSource& inner) : inner(inner) {}
  vimo::Version version() override { return inner.version(); }
  bool promises_sealed_blocks() const override { return inner.promises_sealed_blocks(); }
  std::uint64_t file_count() override { return inner.file_count(); }
  std::uint64_t total_size() override { return inner.total_size(); }
  std::uint64_t file_size(std::uint32_t f) override { return inner.file_size(f); }
  std::string file_path(std::uint32_t f) override { return inner.file_path(f); }
  engine::machine::FileList file_list() override { return inner.file_list(); }
  engine::machine::FileSetInfo file_set() override { return inner.file_set(); }
  crypto::Bytes read_block_v1(std::uint32_t f, std::uint64_t o, std::uint64_t s) override {
    return inner.read_block_v1(f, o, s);
  }
  crypto::Bytes read_block_v2(std::uint32_t f, std::uint64_t o, std::uint64_t s) override {
    return inner.read_block_v2(f, o, s);
  }
  crypto::Bytes read_block_v3(std::uint32_t f, std::uint64_t o, std::uint64_t s,
                              std::uint64_t r) override {
    return inner.read_block_v3(f, o, s, r);
  }
  engine::machine::SealedBlock read_sealed(std::uint32_t f, std::uint64_t o, std::uint64_t s,
                                           std::uint64_t r) override {
    return inner.read_sealed(f, o, s, r);
  }
  void report_progress(std::uint64_t r) override { inner.report_progress(r); }
  crypto::Bytes transfer_key() override { return inner.transfer_key(); }
  crypto::Bytes key_statement() override { return inner.key_statement(); }
  void finish() override { inner.finish(); }

  engine::machine::BlockSource& inner;
};

/// Serves `sender`'s calls until the connection is cut; the error that
/// ends it then stays here.
inline std::unique_ptr<sched::Thread> serve_calls(net::PeerProcedures& sender) {
  return std::make_unique<sched::Thread>("serve", [&sender] {
    try {
      sender.table.run_concurrently();
    } catch (const sched::Terminate&) {
      throw;
    } catch (const std::exception&) {
    }
  });
}

}  // namespace engine_test
