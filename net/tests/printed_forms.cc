// Printed forms and accessors of the socket operations, the handler
// registry and the scheduler's queues.
#include <gtest/gtest.h>

#include <boost/asio/ip/udp.hpp>

#include "net/procedure_table.hh"
#include "net/tests/mux_pair.hh"
#include "sched/channel.hh"
#include "sched/resolve.hh"
#include "sched/tests/helpers.hh"
#include "vimo/format.hh"

namespace {

TEST(PrintedForms, RegistryAndQueues) {
  sched::testing::run_coroutine([] {
    net_test::MuxPair pair;
    net::ProcedureTable table(*pair.left);
    const net::HandlerRegistry& registry = table;
    std::ostringstream empty;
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
  EXPECT_EQ(ta, vimo::format_string("channel(%s)", static_cast<const void*>(&a)));
  EXPECT_STREQ(sched::ResolveOperation<boost::asio::ip::tcp>::fixed_text(),
               sched::ResolveOperation<boost::asio::ip::udp>::fixed_text());
}

}  // namespace
