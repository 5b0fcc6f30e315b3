// Fuzzes the request path of the peer procedures: a request from the other
// device (procedure number, then the arguments) is dispatched to the
// table of a direct transfer, every procedure served, and answered as the
// serve loop answers it. The table stands on a real multiplexer over
// loopback, made on a scheduler of its own thread; each input is one
// request.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "net/procedures/peer_procedures.hh"
#include "net/tests/mux_pair.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/exceptions.hh"
#include "sched/sync/barrier.hh"

namespace {

/// A raw answer as a serving sender makes one: the success marker and a
/// block's bytes.
net::RawResult raw_answer() {
  net::RawResult result{net_test::packet_of(std::string("\x01\x03\x00\x00\x00"
                                                        "abc",
                                                        8)),
                        0};
  return result;
}

/// The size of the request being answered.
std::size_t request_bytes = 0;

struct Peer {
  net_test::MuxPair pair;
  net::PeerProcedures procedures{*pair.left};

  Peer() {
    using net::PeerProcedures;
    auto& p = procedures;
    p.file_count.set_handler([] { return std::uint64_t(2); });
    p.total_size.set_handler([] { return std::uint64_t(10); });
    p.file_size.set_handler([](std::uint32_t file) { return std::uint64_t(file); });
    p.file_path.set_handler([](std::uint32_t) { return std::string("a/b"); });
    p.read_block_v1.set_handler([](std::uint32_t, std::uint64_t, std::uint64_t) {
      return crypto::Bytes(std::string(3, 'x'));
    });
    p.report_progress.set_handler([](std::uint64_t) {});
    p.version.set_handler([] { return PeerProcedures::own_version(); });
    p.transfer_key.set_handler([] { return crypto::Bytes(std::string(32, 'k')); });
    p.read_block_v2.set_handler([](std::uint32_t, std::uint64_t, std::uint64_t) {
      return crypto::Bytes(std::string(3, 'x'));
    });
    p.finish.set_handler([] {});
    p.file_list.set_handler([] { return PeerProcedures::FileList{{"a", 1}, {"b/c", 2}}; });
    p.read_block_v3.set_handler([](std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t) {
      return crypto::Bytes(std::string(3, 'x'));
    });
    p.file_set.set_handler([] { return PeerProcedures::FileSet{2, 3, {{"a", 1}, {"b/c", 2}}}; });
    p.key_statement.set_handler([] { return crypto::Bytes(std::string(64, 's')); });
    p.read_sealed.set_handler(
        [](std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t) { return raw_answer(); });
    p.read_sealed_bare.set_handler(
        [](std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t) { return raw_answer(); });
    p.read_sealed_files.set_handler(
        [](const PeerProcedures::BlockAsks& asks, std::uint64_t, std::uint64_t) {
          // Every ask was read from the request's own bytes.
          if (asks.size() * 12 > request_bytes) __builtin_trap();
          return raw_answer();
        });
  }
};

sched::Scheduler* scheduler = nullptr;
sched::Barrier* keep = nullptr;
std::thread* runner = nullptr;
Peer* peer = nullptr;

/// The scheduler runs for the whole process, on a thread of its own.
void start() {
  scheduler = new sched::Scheduler;
  keep = new sched::Barrier;
  new sched::Thread(
      *scheduler, "keep", [] { keep->wait(); }, true);
  runner = new std::thread([] { scheduler->run(); });
  peer = scheduler->mt_run("set up", [] { return new Peer; });
}

void answer(const std::string& bytes) {
  // As a request arrives: a packet received whole, then read.
  if (bytes.size() < 4) return;
  net::Packet request(bytes.size());
  std::memcpy(request.data(), bytes.data(), bytes.size());
  std::uint32_t number = 0;
  {
    vimo::serialization::BinaryReader reader(request, request.size());
    reader.read(number);
  }
  net::Packet reply;
  std::exception_ptr failure;
  try {
    peer->procedures.table.dispatch(number, request, reply, 1);
  } catch (const sched::Terminate&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    reply.flush();
    if (reply.size() == 0 || reply.data()[0] != net::answer_success) __builtin_trap();
    return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const vimo::Exception&) {
  } catch (const std::exception&) {
    // Only the system's own errors answer a request.
    __builtin_trap();
  }
  net::Packet failure_reply;
  vimo::serialization::BinaryWriter writer(failure_reply);
  net::encode_error_reply({}, writer, failure);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (peer == nullptr) start();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  request_bytes = size;
  // Nothing on the request path suspends with these handlers, and nothing
  // else touches the table: answered on this thread, as the serve loop's
  // coroutine would.
  answer(bytes);
  return 0;
}
