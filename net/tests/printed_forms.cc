// Printed forms and accessors of the socket operations, the handler
// registry and the scheduler's queues.
#include <gtest/gtest.h>

#include <boost/asio/ip/udp.hpp>

#include "net/procedures/procedure_table.hh"
#include "net/tests/mux_pair.hh"
#include "net/transport/tls_context.hh"
#include "net/transport/tls_socket.hh"
#include "sched/core/scheduler.hh"
#include "sched/io/resolve.hh"
#include "sched/io/tls_operation.hh"
#include "sched/sync/channel.hh"
#include "sched/tests/helpers.hh"
#include "vimo/core/format.hh"

namespace {

TEST(PrintedForms, RegistryAndQueues) {
  sched::testing::run_coroutine([] {
    net_test::MuxPair pair;
    net::ProcedureTable table(*pair.left);
    const net::HandlerRegistry& registry = table;
    std::ostringstream empty;
    // The qualified name rules out virtual dispatch, so the registry's own `print` runs even if
    // the table overrides it. Its text stays the same once a handler has been added.
    registry.HandlerRegistry::print(empty);
    table.add<void>("one");
    std::ostringstream full;
    registry.HandlerRegistry::print(full);
    EXPECT_EQ(empty.str(), "handlers");
    EXPECT_EQ(full.str(), "handlers");
  });
  sched::Channel<int> a, b;
  b.max_size(5);
  const std::string ta = a.stringify(), tb = b.stringify();
  EXPECT_NE(ta, tb);
  // The printed form holds the channel's address, so two channels alive at the same time can't
  // print alike.
  EXPECT_EQ(ta, vimo::format_string("channel(%s)", static_cast<const void*>(&a)));
  // Compares the characters, not the pointers: both protocols must give the same text.
  EXPECT_STREQ(sched::ResolveOperation<boost::asio::ip::tcp>::fixed_text(),
               sched::ResolveOperation<boost::asio::ip::udp>::fixed_text());
}

TEST(PrintedForms, TlsOperationsNameTheirSocket) {
  sched::testing::run_coroutine([] {
    auto context = std::make_shared<net::TlsContext>();
    net::TlsSocket socket(
        std::make_unique<sched::TlsStream>(sched::scheduler().io_service(), context->native()),
        {boost::asio::ip::address_v4::loopback(), 4300}, context);
    const std::string named = socket.stringify();
    EXPECT_EQ(named, "TlsSocket(127.0.0.1:4300)");
    sched::HandshakeOperation handshake(socket.socket(), sched::TlsStream::client, socket);
    sched::ShutdownOperation shutdown(socket.socket(), socket);
    EXPECT_EQ(handshake.stringify(), "TLS handshake of " + named);
    EXPECT_EQ(shutdown.stringify(), "TLS shutdown of " + named);
  });
}

}  // namespace
