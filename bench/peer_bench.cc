// Framed TLS throughput over loopback: packets go through the framed
// stream and a TLS socket to a TLS socket of ours on the same scheduler.
// A quick one-core figure; bench/peer_side_by_side.sh compares the same
// stream (bench/peer_stream.cc) with socat's TLS stream and the crypto
// ceilings.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "net/framing/framed_stream.hh"
#include "net/transport/tls_socket.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/io/accept_operation.hh"
#include "sched/tests/helpers.hh"

namespace {

using boost::asio::ip::tcp;

std::string data_path(const char* name) {
  return std::string(TOLVANE_PEER_BENCH_DATA) + "/" + name;
}

// Both ends live on one scheduler: one coroutine accepts, this one sends and another reads, so the
// figure covers encrypting and decrypting together.
void FramedTls(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  sched::testing::run_coroutine([&] {
    auto context = net::TlsContext::from_files(data_path("relay.pem"), data_path("relay.key"), "",
                                               net::TlsContext::server);
    // Port 0 lets the system choose a free port, which the client then takes from the acceptor.
    tcp::acceptor acceptor(sched::scheduler().io_service(),
                           {boost::asio::ip::address_v4::loopback(), 0});
    // Declared out here because the accepting thread fills it in while the streams below use it.
    std::unique_ptr<net::TlsSocket> server;
    // Accepting and the server's handshake need a thread of their own, so that they can proceed
    // while this one sets up the client.
    sched::Thread accepting("accept", [&] {
      auto raw = sched::make_socket(sched::scheduler().io_service());
      tcp::endpoint peer;
      sched::AcceptOperation operation(acceptor, peer, *raw);
      operation.run();
      raw->set_option(tcp::no_delay(true));
      auto stream = std::make_unique<sched::TlsStream>(std::move(*raw), context->native());
      server = std::make_unique<net::TlsSocket>(std::move(stream), peer, context);
      server->server_handshake({});
    });
    net::TlsSocket client(acceptor.local_endpoint());
    client.layer().set_option(tcp::no_delay(true));
    // Until this returns, server may still be null or in its handshake, so it must come before the
    // streams are made.
    sched::wait(accepting);
    net::FramedStream out(client);
    net::FramedStream in(*server);
    const std::string payload(size, 'p');
    std::int64_t received = 0;
    sched::Thread reader("reader", [&] {
      for (;;) {
        net::Packet p = in.read();
        // An empty packet is the end mark, so data packets must have at least one byte.
        if (p.size() == 0) return;
        received += static_cast<std::int64_t>(p.size());
      }
    });
    for (auto _ : state) {
      // Building and filling the packet is part of each timed iteration.
      net::Packet p(size);
      std::memcpy(p.data(), payload.data(), size);
      out.send(p);
    }
    net::Packet end;
    out.write(end);
    // After this wait the reader is done, so received is final and counts only the bytes that
    // arrived.
    sched::wait(reader);
    state.SetBytesProcessed(received);
    server->background_shutdown = true;
    client.background_shutdown = true;
  });
}
BENCHMARK(FramedTls)->Arg(64 * 1024)->Arg(1024 * 1024)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
