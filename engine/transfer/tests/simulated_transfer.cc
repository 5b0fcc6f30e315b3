#include "engine/transfer/simulated_transfer.hh"

#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem/operations.hpp>

#include "sched/tests/helpers.hh"

namespace {

namespace fs = boost::filesystem;

struct Owner : net::PeerTransferOwner {
  std::int32_t number() const override { return 3; }
  std::string transaction_id() const override { return "sim"; }
  sched::Barrier& completed() override { return completed_; }
  sched::Barrier& stopped() override { return stopped_; }
  sched::Barrier& failed() override { return failed_; }
  sched::Barrier& pause() override { return pause_; }
  void set_transaction_state(std::int32_t s) override { state = s; }
  std::int32_t transaction_state() const override { return state; }
  void set_error_text(const std::string& text) override { error = text; }
  bool finished() const override { return false; }
  double progress() const override { return 0; }
  net::PeerUser peer_user() override { return {"me", {"other"}, true}; }
  std::string own_device() const override { return "this"; }
  sched::Barrier completed_, stopped_, failed_, pause_;
  std::int32_t state = 0;
  std::string error;
};

TEST(SimulatedTransfer, DeliversTheFileOrFailsWithItsText) {
  const fs::path top = fs::temp_directory_path() / fs::unique_path("sim-%%%%-%%%%");
  fs::create_directories(top / "out");
  { std::ofstream(top / "a.txt") << "content"; }
  { std::ofstream(top / "out" / "a.txt") << "old"; }
  sched::testing::run_coroutine([&] {
    Owner owner;
    engine::transfer::SimulatedTransfer t(owner, (top / "a.txt").string(), (top / "out").string(),
                                          sched::Duration::zero());
    t.set_endpoints({{"nowhere", 1}}, {});
    t.run();
    EXPECT_EQ(t.progress(), 1.0);
    EXPECT_FALSE(owner.failed_.opened());
    std::ifstream in((top / "out" / "a.txt").string());
    std::string text;
    in >> text;
    EXPECT_EQ(text, "content");

    Owner failing;
    engine::transfer::SimulatedTransfer missing(failing, (top / "none").string(),
                                                (top / "out").string(), sched::Duration::zero());
    missing.set_endpoints({{"nowhere", 1}}, {});
    missing.run();
    EXPECT_TRUE(failing.failed_.opened());
    EXPECT_NE(failing.error.find("cannot deliver"), std::string::npos) << failing.error;
  });
  fs::remove_all(top);
}

}  // namespace
