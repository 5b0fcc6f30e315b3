#pragma once
// Connected socket pairs on loopback, for tests running in one scheduler.
#include <memory>
#include <string>
#include <utility>

#include "net/framing/packet.hh"
#include "net/transport/server.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/io/tcp_socket.hh"
#include "sched/tests/helpers.hh"

namespace net_test {

// A packet holding `bytes`, ready to send.
inline net::Packet packet_of(const std::string& bytes) {
  net::Packet p;
  p << bytes << std::flush;
  return p;
}

// All of a packet's bytes, wherever its reader stands.
inline std::string text_of(const net::Packet& p) {
  return std::string(reinterpret_cast<const char*>(p.data()), p.size());
}

// The bytes of a packet its reader has not read yet.
inline std::string rest_of(net::Packet& p) {
  std::string result;
  char c;
  while (p.get(c)) result += c;
  p.clear();
  return result;
}

// Both ends of one TCP connection over loopback; call from a coroutine.
inline std::pair<std::unique_ptr<net::Socket>, std::unique_ptr<net::Socket>> tcp_pair() {
  net::TcpServer server(true);
  server.listen(0);
  std::unique_ptr<net::Socket> accepted;
  sched::Thread acceptor(sched::scheduler(), "acceptor", [&] { accepted = server.accept(); });
  auto connected = std::make_unique<sched::TCPSocket>("127.0.0.1", server.port());
  sched::wait(acceptor);
  return {std::move(connected), std::move(accepted)};
}

}  // namespace net_test
