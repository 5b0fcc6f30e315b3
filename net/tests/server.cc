/*
 * Checks TCP listening and the direct and stream ways of using a connected socket, over real
 * loopback connections. A server listens on a port chosen by the system, a sched::Thread accepts
 * while the test connects, and the test waits for that thread before it touches the accepted
 * socket. Data then passes between the two ends to show which operations reach the peer.
 */
#include "net/transport/server.hh"

#include <gtest/gtest.h>

#include <netinet/tcp.h>

#include "net/transport/make_socket.hh"
#include "sched/core/thread.hh"
#include "sched/io/tcp_socket.hh"
#include "sched/net/errors.hh"
#include "sched/tests/helpers.hh"

namespace {

using sched::testing::run_coroutine;

TEST(TcpServer, ListensOnAChosenPortAndKeepsItWhenAnotherListenFails) {
  run_coroutine([] {
    net::TcpServer server(false);
    EXPECT_THROW(server.port(), net::Error);
    EXPECT_THROW(server.local_endpoint(), net::Error);
    EXPECT_EQ(server.stringify(), "Server");
    // Port 0 asks the system for a free one, so port() has to report the number actually bound.
    server.listen(0);
    const auto port = server.port();
    EXPECT_NE(port, 0);
    EXPECT_EQ(server.stringify(), "Server(0.0.0.0:" + std::to_string(port) + ")");

    net::TcpServer second(false);
    second.listen(0);
    const auto second_port = second.port();
    try {
      second.listen(port);  // taken by the first server
      FAIL() << "listening on a taken port succeeded";
    } catch (const net::Error& error) {
      EXPECT_NE(std::string(error.what()).find(std::to_string(port)), std::string::npos)
          << error.what();
    }
    // The failed listen has left the earlier port in place and did not close it first.
    EXPECT_EQ(second.port(), second_port);
  });
}

TEST(TcpServer, AcceptedConnectionsCarryNoDelayWhenAsked) {
  run_coroutine([] {
    for (bool no_delay : {true, false}) {
      net::TcpServer server(no_delay);
      server.listen(0);
      std::unique_ptr<net::Socket> accepted;
      // Accepting waits for a connection, so it runs beside the connecting code; the pointer is
      // set once the wait below returns.
      sched::Thread acceptor("acceptor", [&] { accepted = server.accept(); });
      auto client = net::make_socket(net::SocketKind::tcp, "127.0.0.1", server.port());
      sched::wait(acceptor);
      auto& tcp = static_cast<sched::TCPSocket&>(*accepted);
      boost::asio::ip::tcp::no_delay option;
      tcp.layer().get_option(option);
      EXPECT_EQ(option.value(), no_delay);
      // The port ties both objects to the same connection.
      EXPECT_EQ(accepted->peer().port(), client->local_endpoint().port());
      // Bytes pass both ways.
      *client << "ping" << std::flush;
      EXPECT_EQ(accepted->read(4, sched::duration_seconds(5)).string(), "ping");
    }
  });
}

TEST(SocketStreamBase, DirectReadsAndTheStoppedStreamFace) {
  run_coroutine([] {
    net::TcpServer server(true);
    server.listen(0);
    std::unique_ptr<net::Socket> accepted;
    sched::Thread acceptor("acceptor", [&] { accepted = server.accept(); });
    auto client = net::make_socket(net::SocketKind::tcp, "127.0.0.1", server.port());
    sched::wait(acceptor);
    // Nothing has been sent yet, so a read of zero bytes must return without waiting.
    EXPECT_EQ(accepted->read(0, {}).size(), 0u);
    client->write(vimo::ReadOnlyWeakBuffer("abc"));
    // Asks for up to 100 bytes and is content with the three that are there.
    vimo::Buffer some = accepted->read_some(100, sched::duration_seconds(5));
    EXPECT_EQ(some.string(), "abc");
    // Stopped, the stream face sees end of input and sends nothing, while
    // direct operations still work.
    accepted->stop_stream();
    EXPECT_EQ(accepted->get(), std::char_traits<char>::eof());
    // The end of input left error bits set, and with those the insertion below would be skipped
    // before it reached the stopped stream.
    accepted->clear();
    *accepted << "dropped" << std::flush;
    accepted->write(vimo::ReadOnlyWeakBuffer("kept"));
    // Had "dropped" been sent, these four bytes would be "drop".
    EXPECT_EQ(client->read(4, sched::duration_seconds(5)).string(), "kept");
    EXPECT_THROW(client->read(1, sched::duration_milliseconds(100)), net::TimeoutError);
  });
}

}  // namespace
