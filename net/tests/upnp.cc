#include "net/transport/upnp.hh"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "sched/core/wait.hh"
#include "sched/tests/helpers.hh"

// The client runs inside the device namespace: the test binary runs itself
// there (ip netns exec) for the tests named UPnPDevice, which do nothing
// elsewhere; they look at the gateway's nftables rules through ip netns.

namespace {

namespace fs = boost::filesystem;
constexpr const char* device_variable = "TOLVANE_UPNP_TEST_GATEWAY";

// The output of a shell command.
std::string output_of(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return out;
  std::array<char, 4096> chunk;
  while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get()))
    out.append(chunk.data(), n);
  return out;
}

std::string gateway_rules(const std::string& name) {
  return output_of("ip netns exec " + name + "-gw nft list ruleset 2>&1");
}

std::string script() {
  const char* top = std::getenv("TOLVANE_SOURCE_DIR");
  return std::string(top ? top : ".") + "/net/tests/upnp_gateway.sh";
}

// What the client does in the device namespace, with the gateway up.
TEST(UPnPDevice, MapRenewAndDeleteOnTheGateway) {
  const char* name = std::getenv(device_variable);
  if (!name) GTEST_SKIP() << "runs inside the device namespace only";
  sched::testing::run_coroutine([&] {
    auto upnp = net::UPnP::make(std::chrono::seconds(100));
    EXPECT_THROW(upnp->setup_redirect(net::UPnP::Protocol::tcp, 45678), vimo::Exception);
    upnp->initialize();
    EXPECT_TRUE(upnp->available());
    EXPECT_EQ(upnp->external_ip(), "11.0.0.2");
    EXPECT_THROW(upnp->initialize(), vimo::Exception);
    net::PortMapping mapping = upnp->setup_redirect(net::UPnP::Protocol::tcp, 45678);
    ASSERT_TRUE(mapping.valid());
    EXPECT_EQ(mapping.internal_host, "192.168.77.2");
    EXPECT_EQ(mapping.internal_port, "45678");
    EXPECT_EQ(mapping.external_host, "11.0.0.2");
    EXPECT_EQ(mapping.external_port, "45678");
    EXPECT_NE(gateway_rules(name).find("45678"), std::string::npos) << gateway_rules(name);
    // A finite lease, renewed: the gateway's countdown starts again.
    const auto first = upnp->lease_left(mapping);
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 100);
    sched::sleep(std::chrono::milliseconds(1100));
    EXPECT_LT(upnp->lease_left(mapping), first);
    upnp->renew(mapping);
    EXPECT_GE(upnp->lease_left(mapping), 99);
    // Moving hands the duty on: one delete, from the destination.
    net::PortMapping moved(std::move(mapping));
    EXPECT_FALSE(mapping.valid());
    moved.release();
    EXPECT_FALSE(moved.valid());
    EXPECT_EQ(gateway_rules(name).find("45678"), std::string::npos) << gateway_rules(name);
  });
}

TEST(UPnPDevice, NoGatewayIsAnErrorOnce) {
  const char* name = std::getenv(device_variable);
  if (!name) GTEST_SKIP() << "runs inside the device namespace only";
  sched::testing::run_coroutine([&] {
    auto upnp = net::UPnP::make();
    EXPECT_THROW(upnp->initialize(), std::runtime_error);
    EXPECT_FALSE(upnp->available());
    EXPECT_THROW(upnp->initialize(), vimo::Exception);
  });
}

// Makes the namespaces and the gateway, and runs the device side in them.
class UPnPGateway : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv(device_variable)) GTEST_SKIP() << "the device side runs the device tests";
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root; UPnP is not tested";
    if (!fs::exists("/usr/sbin/miniupnpd")) GTEST_SKIP() << "miniupnpd is not installed";
    name_ = "tvu" + std::to_string(::getpid() % 100000);
    dir_ = fs::temp_directory_path() / fs::unique_path("upnp-%%%%-%%%%");
    fs::create_directories(dir_);
    const std::string up = script() + " up " + name_ + " " + dir_.string() + " 2>&1";
    const std::string log = output_of(up + "; echo rc=$?");
    if (log.find("rc=0") == std::string::npos) {
      output_of(script() + " down " + name_ + " " + dir_.string());
      GTEST_SKIP() << "cannot make the gateway's namespaces here: " << log;
    }
  }
  void TearDown() override {
    if (name_.empty()) return;
    output_of(script() + " down " + name_ + " " + dir_.string());
    fs::remove_all(dir_);
  }
  // Runs one device test in the device namespace; its output.
  std::string run_device(const std::string& test) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    return output_of("ip netns exec " + name_ + "-dev env " + device_variable + "=" + name_ + " " +
                     self + " --gtest_filter=UPnPDevice." + test + " 2>&1; echo rc=$?");
  }
  void stop_gateway() { output_of(script() + " stop " + name_ + " " + dir_.string()); }

  std::string name_;
  fs::path dir_;
};

TEST_F(UPnPGateway, MapsRenewsAndDeletesInTheGatewaysRules) {
  const std::string out = run_device("MapRenewAndDeleteOnTheGateway");
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
}

TEST_F(UPnPGateway, AMissingGatewayIsReported) {
  stop_gateway();
  const std::string out = run_device("NoGatewayIsAnErrorOnce");
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

}  // namespace
