/*
 * Runs sched::UDPSocket over real loopback sockets, inside a coroutine on the scheduler. A fixture
 * builds two sockets that are each other's peer; the first test sends a datagram each way through
 * it and then lets a read time out. The second checks what a socket without an open descriptor
 * still answers: its peer, but not its local endpoint.
 */
#include "sched/io/udp_socket.hh"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <boost/asio/ip/address.hpp>
#include <boost/system/system_error.hpp>

#include "sched/core/scheduler.hh"
#include "sched/net/errors.hh"
#include "sched/tests/helpers.hh"
#include "vimo/core/format.hh"

namespace {

using boost::asio::ip::udp;
using sched::duration_milliseconds;
using sched::testing::run_coroutine;

// Port 0 asks the system for a free port, so the real number is known only after binding, from
// local_endpoint().
udp::endpoint loopback(unsigned short port = 0) {
  return {boost::asio::ip::address_v4::loopback(), port};
}

// Two UDP sockets on loopback connected to each other.
struct UdpPair {
  // Each side needs the other's address, so the order matters: the first stream binds and learns
  // its port, the second socket takes that endpoint as its peer, and only then can the first
  // connect back.
  UdpPair() {
    auto first_stream = sched::make_udp_stream(sched::scheduler().io_service(), loopback());
    const udp::endpoint first_at = first_stream->lowest_layer().local_endpoint();
    second = std::make_unique<sched::UDPSocket>(first_at, duration_milliseconds(1000));
    const auto second_at = second->local_endpoint();
    const udp::endpoint second_udp(second_at.address(), second_at.port());
    first_stream->lowest_layer().connect(second_udp);
    first = std::make_unique<sched::UDPSocket>(std::move(first_stream), second_udp);
  }
  std::unique_ptr<sched::UDPSocket> first, second;
};

TEST(UDPSocket, DatagramsBothWaysAndEndpointsAsStoredAndAsked) {
  run_coroutine([] {
    UdpPair pair;
    EXPECT_EQ(pair.first->peer(), pair.second->local_endpoint());
    EXPECT_EQ(pair.second->peer(), pair.first->local_endpoint());
    EXPECT_EQ(pair.first->local_endpoint().address(), loopback().address());
    EXPECT_EQ(pair.first->stringify(), vimo::format_string("UDPSocket(%s)", pair.first->peer()));

    pair.first->write(vimo::ReadOnlyWeakBuffer("ping", 4));
    // Larger than the datagram on purpose: read_some() returns the 4 bytes that came and does not
    // wait for a full buffer.
    char got[16];
    std::size_t n =
        pair.second->read_some(vimo::WeakBuffer(got, sizeof got), duration_milliseconds(1000));
    EXPECT_EQ(std::string(got, n), "ping");
    pair.second->write(vimo::ReadOnlyWeakBuffer("pong!", 5));
    vimo::Buffer answer = pair.first->read(5, duration_milliseconds(1000));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer.data()), answer.size()), "pong!");

    // Nothing more was sent: the read runs out of time.
    EXPECT_THROW(
        pair.first->read_some(vimo::WeakBuffer(got, sizeof got), duration_milliseconds(20)),
        net::TimeoutError);
  });
}

TEST(UDPSocket, PeerKeepsTheIPv6ScopeAndClosedSocketHasNoLocalEndpoint) {
  run_coroutine([] {
    // A link-local address has a meaning only together with its scope, and address comparison
    // includes the scope id, so losing the 3 would fail both address checks below.
    boost::asio::ip::address_v6 address = boost::asio::ip::make_address_v6("fe80::1");
    address.scope_id(3);
    const udp::endpoint peer(address, 4711);
    sched::UDPSocket socket(std::make_unique<sched::UdpStream>(sched::scheduler().io_service()),
                            peer);
    EXPECT_EQ(socket.peer().address().to_v6().scope_id(), 3u);
    EXPECT_EQ(socket.peer().address(), boost::asio::ip::address(address));
    EXPECT_EQ(socket.peer().port(), 4711);
    try {
      socket.local_endpoint();
      // Reached only when no exception came; without it a normal return would pass unnoticed.
      ADD_FAILURE() << "a socket never opened has a local endpoint";
    } catch (const boost::system::system_error& error) {
      EXPECT_EQ(error.code(), boost::asio::error::bad_descriptor);
    }

    UdpPair pair;
    pair.first->close();
    EXPECT_THROW(pair.first->local_endpoint(), boost::system::system_error);
  });
}

}  // namespace
