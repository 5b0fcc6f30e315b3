// Loopback TCP throughput through the scheduler's socket streams: one
// stream, 64 KiB writes, the reader in a second coroutine of the same
// scheduler. bench/socket_side_by_side.sh puts the figure next to iperf3.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/io/accept_operation.hh"
#include "sched/io/tcp_socket.hh"

namespace {

using boost::asio::ip::tcp;
// Each iteration builds a fresh scheduler whose "bench" coroutine listens, connects to itself and
// writes 256 MiB while a "reader" coroutine drains it. Accepting, connecting and the final wait
// are therefore part of the measured time. The coroutines share plain locals without locks, as
// they all run on that one scheduler.
constexpr std::size_t chunk = 64 * 1024;
// Keep this a multiple of chunk (now 4096 chunks): the writer sends whole chunks, so 100 KiB would
// put 128 KiB on the wire but count as 100.
constexpr std::size_t per_iteration = 256 * 1024 * 1024;

void SocketStreamThroughput(benchmark::State& state) {
  for (auto _ : state) {
    sched::Scheduler scheduler;
    new sched::Thread(
        scheduler, "bench",
        [] {
          tcp::acceptor acceptor(sched::scheduler().io_service(),
                                 tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
          std::unique_ptr<sched::TCPSocket> server;
          sched::Thread* accepting = sched::run_background("accept", [&] {
            auto socket = sched::make_socket(sched::scheduler().io_service());
            tcp::endpoint peer;
            sched::AcceptOperation accept(acceptor, peer, *socket);
            accept.run();
            server = std::make_unique<sched::TCPSocket>(std::move(socket), peer);
          });
          (void)accepting;
          // Connecting can succeed before the accept coroutine has stored its socket, hence the
          // wait for server below.
          sched::TCPSocket client(acceptor.local_endpoint());
          while (!server) sched::yield();
          // The reader uses this frame's locals by reference, so the coroutine must not return
          // before this is set.
          bool reading_done = false;
          sched::run_background("reader", [&] {
            std::vector<char> in(chunk);
            std::size_t received = 0;
            while (received < per_iteration)
              received += server->read_some(vimo::WeakBuffer(in.data(), chunk), {});
            reading_done = true;
          });
          std::vector<char> out(chunk, 'x');
          for (std::size_t sent = 0; sent < per_iteration; sent += chunk)
            client.write(vimo::ReadOnlyWeakBuffer(out.data(), chunk));
          while (!reading_done) sched::sleep(sched::duration_milliseconds(1));
        },
        true);
    scheduler.run();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * per_iteration));
}
BENCHMARK(SocketStreamThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
