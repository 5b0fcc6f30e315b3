/*
 * Checks that host_addresses() gives valid IPv4 addresses outside 127.*, under names that start
 * with the host name and a dash.
 */
#include "vimo/os/host_address.hh"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

TEST(HostAddress, ListsUpNonLoopbackIPv4) {
  const auto addresses = vimo::host_addresses();
  char host[256] = {};
  ::gethostname(host, sizeof(host) - 1);
  int index = 0;
  for (const auto& [name, address] : addresses) {
    // The length includes the dash, so a longer host name with the same beginning does not match.
    EXPECT_EQ(name.compare(0, std::strlen(host) + 1, std::string(host) + "-"), 0);
    EXPECT_TRUE(address.name.empty());
    in_addr parsed;
    EXPECT_EQ(::inet_pton(AF_INET, address.address.c_str(), &parsed), 1);
    EXPECT_NE(address.address.compare(0, 4, "127."), 0);
    std::ostringstream printed;
    printed << address;
    EXPECT_EQ(printed.str(), address.address);
    ++index;
  }
  EXPECT_EQ(vimo::host_addresses().size(), addresses.size());
}
