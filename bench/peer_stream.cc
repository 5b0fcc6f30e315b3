// Framed TLS stream between two ends of ours, for bench/peer_side_by_side.sh:
//   peer_stream one-core BYTES PACKET    both ends on one scheduler, one core
//   peer_stream receive                  listens on loopback, prints its port
//   peer_stream send PORT BYTES PACKET   sends to a receiving process
// Prints the bytes per second of the run (the sender's clock, from the
// first frame until the receiver confirmed the last).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include <openssl/ssl.h>

#include "net/framing/framed_stream.hh"
#include "net/transport/tls_socket.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/io/accept_operation.hh"
#include "sched/tests/helpers.hh"

namespace {

using boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

std::string data_path(const char* name) {
  return std::string(TOLVANE_PEER_BENCH_DATA) + "/" + name;
}

std::unique_ptr<net::TlsSocket> accept_tls(tcp::acceptor& acceptor) {
  auto context = net::TlsContext::from_files(data_path("relay.pem"), data_path("relay.key"), "",
                                             net::TlsContext::server);
  auto raw = sched::make_socket(sched::scheduler().io_service());
  tcp::endpoint peer;
  sched::AcceptOperation operation(acceptor, peer, *raw);
  operation.run();
  raw->set_option(tcp::no_delay(true));
  auto stream = std::make_unique<sched::TlsStream>(std::move(*raw), context->native());
  auto server = std::make_unique<net::TlsSocket>(std::move(stream), peer, context);
  server->server_handshake({});
  server->background_shutdown = true;
  return server;
}

// Reads frames until the empty one, then confirms with one frame.
// The receiver's idle limit for begun frames (PEER_STREAM_NO_IDLE: none).
sched::OptionalDuration idle_limit() {
  if (std::getenv("PEER_STREAM_NO_IDLE")) return {};
  return net::limits::frame_idle_time;
}

void receive(net::TlsSocket& socket) {
  net::FramedStream in(socket, idle_limit());
  for (;;) {
    net::Packet p = in.read();
    if (p.size() == 0) break;
  }
  net::Packet done;
  done.put('k');
  in.write(done);
}

// Sends `bytes` in packets of `size`, then the empty one; waits for the
// confirmation. Bytes per second.
double send(net::TlsSocket& socket, std::uint64_t bytes, std::size_t size) {
  net::FramedStream out(socket);
  const std::string payload(size, 'p');
  const auto start = Clock::now();
  for (std::uint64_t sent = 0; sent < bytes; sent += size) {
    net::Packet p(size);
    std::memcpy(p.data(), payload.data(), size);
    out.send(p);
  }
  net::Packet end;
  out.write(end);
  out.read();
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  return static_cast<double>(bytes) / elapsed.count();
}

std::unique_ptr<net::TlsSocket> connect_tls(std::uint16_t port) {
  auto client = std::make_unique<net::TlsSocket>(
      tcp::endpoint(boost::asio::ip::address_v4::loopback(), port));
  client->layer().set_option(tcp::no_delay(true));
  client->background_shutdown = true;
  std::cerr << "cipher: " << SSL_get_version(client->socket().native_handle()) << " "
            << SSL_get_cipher_name(client->socket().native_handle()) << std::endl;
  return client;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  double rate = 0;
  if (mode == "one-core" && argc == 4) {
    const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10);
    const std::size_t size = std::strtoull(argv[3], nullptr, 10);
    sched::testing::run_coroutine([&] {
      tcp::acceptor acceptor(sched::scheduler().io_service(),
                             {boost::asio::ip::address_v4::loopback(), 0});
      std::unique_ptr<net::TlsSocket> server;
      sched::Thread accepting("accept", [&] { server = accept_tls(acceptor); });
      auto client = connect_tls(acceptor.local_endpoint().port());
      sched::wait(accepting);
      sched::Thread reader("reader", [&] { receive(*server); });
      rate = send(*client, bytes, size);
      sched::wait(reader);
    });
  } else if (mode == "receive" && argc == 2) {
    sched::testing::run_coroutine([&] {
      tcp::acceptor acceptor(sched::scheduler().io_service(),
                             {boost::asio::ip::address_v4::loopback(), 0});
      std::cout << acceptor.local_endpoint().port() << std::endl;
      auto server = accept_tls(acceptor);
      receive(*server);
    });
    return 0;
  } else if (mode == "send" && argc == 5) {
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[2]));
    const std::uint64_t bytes = std::strtoull(argv[3], nullptr, 10);
    const std::size_t size = std::strtoull(argv[4], nullptr, 10);
    sched::testing::run_coroutine([&] {
      auto client = connect_tls(port);
      rate = send(*client, bytes, size);
    });
  } else {
    std::cerr << "usage: peer_stream one-core BYTES PACKET | receive | send PORT BYTES PACKET\n";
    return 2;
  }
  std::printf("%.0f\n", rate);
  return 0;
}
