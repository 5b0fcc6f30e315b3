// What the socket operations write when a log line shows them: a label of
// their own followed directly by what they work on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include "sched/core/scheduler.hh"
#include "sched/io/accept_operation.hh"
#include "sched/io/resolve.hh"
#include "sched/io/stream_operation.hh"
#include "sched/io/tcp_socket.hh"
#include "sched/io/udp_socket.hh"
#include "sched/tests/helpers.hh"
#include "vimo/core/format.hh"

namespace {

using boost::asio::ip::tcp;
using boost::asio::ip::udp;

// One row of the table below: the text an operation gave, the text it should give, and a name that
// tells which row failed.
struct Case {
  std::string name;
  std::string printed;
  std::string expected;
};

TEST(PrintedForms, SocketOperationsNameTheirStreamOrEndpoint) {
  sched::testing::run_coroutine([] {
    auto& io = sched::scheduler().io_service();
    const auto v4 = boost::asio::ip::address_v4::loopback();
    sched::TCPSocket tcp_owner(sched::make_socket(io), tcp::endpoint(v4, 4100));
    sched::UDPSocket udp_owner(std::make_unique<sched::UdpStream>(io), udp::endpoint(v4, 4200));
    // Port 0 lets the system pick a free port, so the accept row has to ask the acceptor for its
    // local endpoint instead of spelling out a number.
    tcp::acceptor acceptor(io, tcp::endpoint(v4, 0));
    tcp::socket accepted(io);
    tcp::endpoint from;
    char bytes[4];
    vimo::WeakBuffer dest(bytes, sizeof bytes);
    boost::asio::streambuf received;

    // Read and write rows end in their owner's text. It is put together here from the peer rather
    // than by calling stringify, so those rows do not depend on the function that the first two
    // rows check.
    const std::string tcp_stream = vimo::format_string("TCPSocket(%s)", tcp_owner.peer());
    const std::string udp_stream = vimo::format_string("UDPSocket(%s)", udp_owner.peer());
    auto& t = tcp_owner.socket();
    auto& u = udp_owner.socket();
    // The operations are temporaries that are printed and destroyed while the table is built; none
    // of them is run.
    const std::vector<Case> cases = {
        {"tcp stream", tcp_owner.stringify(), "TCPSocket(127.0.0.1:4100)"},
        {"udp stream", udp_owner.stringify(), "UDPSocket(127.0.0.1:4200)"},
        {"tcp connect", sched::ConnectOperation<tcp::socket>(t, tcp::endpoint(v4, 80)).stringify(),
         "connecting to 127.0.0.1:80"},
        {"udp connect",
         sched::ConnectOperation<sched::UdpStream>(u, udp::endpoint(v4, 53)).stringify(),
         "connecting to 127.0.0.1:53"},
        {"resolve", sched::ResolveOperation<tcp>("example.org", "443", true).stringify(),
         "resolve name: example.org:443"},
        {"resolve no host", sched::ResolveOperation<udp>("", "53", false).stringify(),
         "resolve name: :53"},
        {"tcp read", sched::ReadOperation<tcp::socket>(t, dest, true, tcp_owner).stringify(),
         "read of " + tcp_stream},
        {"udp read", sched::ReadOperation<sched::UdpStream>(u, dest, false, udp_owner).stringify(),
         "read of " + udp_stream},
        {"tcp write",
         sched::WriteOperation<tcp::socket>(t, vimo::ReadOnlyWeakBuffer(bytes, 4), tcp_owner)
             .stringify(),
         "write to " + tcp_stream},
        {"udp write",
         sched::WriteOperation<sched::UdpStream>(u, vimo::ReadOnlyWeakBuffer(bytes, 4), udp_owner)
             .stringify(),
         "write to " + udp_stream},
        {"tcp read until",
         sched::ReadUntilOperation<tcp::socket>(t, received, "\r\n", tcp_owner).stringify(),
         "read until on " + tcp_stream},
        {"udp read until",
         sched::ReadUntilOperation<sched::UdpStream>(u, received, "\n", udp_owner).stringify(),
         "read until on " + udp_stream},
        {"accept", sched::AcceptOperation(acceptor, from, accepted).stringify(),
         vimo::format_string("accept on %s", acceptor.local_endpoint())},
    };
    for (const Case& c : cases) EXPECT_EQ(c.printed, c.expected) << c.name;
  });
}

TEST(PrintedForms, CanceledOnlyAfterAnAbort) {
  sched::testing::run_coroutine([] {
    auto& io = sched::scheduler().io_service();
    auto stream = sched::make_udp_stream(io, {boost::asio::ip::address_v4::loopback(), 0});
    char bytes[4];
    vimo::WeakBuffer dest(bytes, sizeof bytes);
    // The socket takes over the stream, so from here on it is reached through the owner, which is
    // declared before the read and therefore outlives it.
    sched::UDPSocket owner(std::move(stream), {boost::asio::ip::address_v4::loopback(), 9});
    sched::ReadOperation<sched::UdpStream> read(owner.socket(), dest, true, owner);
    EXPECT_FALSE(read.canceled());
    // Equal addresses show that the operation works on the owner's own stream and not on another
    // one.
    EXPECT_EQ(&read.socket(), &owner.layer());
    // Nothing in this test sends to the socket, so the read can end only by its 10 ms limit. Run
    // then returns false, and the abort it made is what turns canceled from false to true.
    EXPECT_FALSE(read.run(sched::duration_milliseconds(10)));
    EXPECT_TRUE(read.canceled());
  });
}

}  // namespace
