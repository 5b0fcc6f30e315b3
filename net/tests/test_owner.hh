#pragma once
// A transfer machine as the peer part sees it, for the tests: barriers the
// test opens, and the state, error text and progress the part reports.
#include <cstdint>
#include <string>
#include <utility>

#include "net/transfer/peer_transfer_owner.hh"
#include "sched/sync/barrier.hh"

namespace net_test {

// The owner of a peer transfer under test; its fields are the test's to set and read.
struct TestOwner : net::PeerTransferOwner {
  TestOwner(std::int32_t number, std::string transaction, net::PeerUser user)
      : number_(number), transaction_(std::move(transaction)), user(std::move(user)) {}

  std::int32_t number() const override { return number_; }
  std::string transaction_id() const override { return transaction_; }
  sched::Barrier& completed() override { return completed_; }
  sched::Barrier& stopped() override { return stopped_; }
  sched::Barrier& failed() override { return failed_; }
  sched::Barrier& pause() override { return pause_; }
  void set_transaction_state(std::int32_t s) override { state = s; }
  std::int32_t transaction_state() const override { return state; }
  void set_error_text(const std::string& text) override { error = text; }
  bool finished() const override { return finished_; }
  double progress() const override { return progress_; }
  net::PeerUser peer_user() override { return user; }
  std::string own_device() const override { return "this"; }

  std::int32_t number_;
  std::string transaction_;
  sched::Barrier completed_, stopped_, failed_, pause_;
  std::int32_t state = 0;
  std::string error;
  bool finished_ = false;
  double progress_ = 0;
  net::PeerUser user;
};

}  // namespace net_test
