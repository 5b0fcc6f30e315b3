/*
 * Runs simulated transfers in a temporary folder and checks both outcomes, a delivered file and a
 * failed copy. Each transfer reports to its own owner, whose failure mark and error text show how
 * run() ended. Durations of zero or less skip the stepwise progress.
 */
#include "engine/transfer/simulated_transfer.hh"

#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem/operations.hpp>

#include "net/tests/test_owner.hh"
#include "sched/tests/helpers.hh"

namespace {

namespace fs = boost::filesystem;

struct Owner : net_test::TestOwner {
  Owner() : TestOwner(3, "sim", {"me", {"other"}, true}) {}
};

TEST(SimulatedTransfer, DeliversTheFileOrFailsWithItsText) {
  const fs::path top = fs::temp_directory_path() / fs::unique_path("sim-%%%%-%%%%");
  // The out folder gets an older a.txt below, so the delivery has to replace a file and not merely
  // create one.
  fs::create_directories(top / "out");
  { std::ofstream(top / "a.txt") << "content"; }
  { std::ofstream(top / "out" / "a.txt") << "old"; }
  sched::testing::run_coroutine([&] {
    Owner owner;
    engine::transfer::SimulatedTransfer t(owner, (top / "a.txt").string(), (top / "out").string(),
                                          sched::Duration::zero());
    // The simulated connect() only sleeps, so the endpoint need not exist.
    t.set_endpoints({{"nowhere", 1}}, {});
    t.run();
    EXPECT_EQ(t.progress(), 1.0);
    EXPECT_FALSE(owner.failed_.opened());
    std::ifstream in((top / "out" / "a.txt").string());
    std::string text;
    in >> text;
    EXPECT_EQ(text, "content");

    // A duration below zero delivers at once, as zero does.
    Owner negative;
    engine::transfer::SimulatedTransfer at_once(negative, (top / "a.txt").string(),
                                                (top / "out").string(), sched::Duration(-5));
    at_once.set_endpoints({{"nowhere", 1}}, {});
    at_once.run();
    EXPECT_EQ(at_once.progress(), 1.0);
    EXPECT_FALSE(negative.failed_.opened());

    Owner failing;
    engine::transfer::SimulatedTransfer missing(failing, (top / "none").string(),
                                                (top / "out").string(), sched::Duration::zero());
    missing.set_endpoints({{"nowhere", 1}}, {});
    missing.run();
    // A source that does not exist makes the copy throw, yet run() returns normally; the failure
    // reaches the owner as the transfer's fixed text.
    EXPECT_TRUE(failing.failed_.opened());
    EXPECT_NE(failing.error.find("cannot deliver"), std::string::npos) << failing.error;
  });
  fs::remove_all(top);
}

}  // namespace
