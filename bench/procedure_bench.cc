// Block calls of the peer protocol over loopback: a receiver calls
// read_block_v3 for 256 KiB blocks that the sender serves, through the
// framed stream (SHA-1 per frame), the channel multiplexer and the
// procedure table. The two peers run as two engines: each its own thread
// and scheduler, as two devices would; the receiver keeps 1, 4 or 8 calls
// in flight.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "net/framing/framed_stream.hh"
#include "net/procedures/peer_procedures.hh"
#include "net/transport/server.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/io/tcp_socket.hh"
#include "sched/sync/scope.hh"
#include "sched/tests/helpers.hh"

namespace {

void BlockCalls(benchmark::State& state) {
  const auto block = static_cast<std::size_t>(state.range(0));
  std::atomic<int> port{0};
  std::thread sender([&] {
    sched::testing::run_coroutine([&] {
      net::TcpServer server(true);
      server.listen(0);
      port = server.port();
      auto socket = server.accept();
      net::FramedStream frames(*socket);
      net::ChannelMux mux(frames);
      net::PeerProcedures procedures(mux);
      const crypto::Bytes data(vimo::Buffer(std::string(block, 'x').data(), block));
      procedures.read_block_v3.set_handler(
          [&](std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t) { return data; });
      procedures.table.run();
    });
  });
  while (port == 0) std::this_thread::yield();
  sched::testing::run_coroutine([&] {
    sched::TCPSocket socket("127.0.0.1", static_cast<std::uint16_t>(port));
    net::FramedStream frames(socket);
    net::ChannelMux mux(frames);
    net::PeerProcedures procedures(mux);
    // Each iteration is `in_flight` calls made at once, as the receiving
    // loop's workers make them.
    const int in_flight = static_cast<int>(state.range(1));
    std::uint64_t offset = 0;
    for (auto _ : state) {
      sched::Scope calls;
      for (int i = 0; i < in_flight; ++i) {
        calls.run_background("call", [&, at = offset] {
          crypto::Bytes got = procedures.read_block_v3.call(0, at, block, at);
          benchmark::DoNotOptimize(got.data());
        });
        offset += block;
      }
      sched::wait(calls);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(offset));
    socket.abort();
  });
  sender.join();
}
BENCHMARK(BlockCalls)
    ->Args({256 * 1024, 1})
    ->Args({256 * 1024, 4})
    ->Args({256 * 1024, 8})
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
