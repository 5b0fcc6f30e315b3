/*
 * Drives the state machine of `net::PeerTransfer` without any network. `Scripted` replaces the
 * work of each state with a hook that the test supplies, and records the name of every state
 * entered. A test prepares an `Owner` and the hooks, starts the machine, and then acts on it
 * through the owner's signals or by changing endpoints and devices. `settle` yields to the machine
 * until it has reached the expected state, so the checks depend on scheduling turns and not on
 * clock time.
 */
#include "net/transfer/peer_transfer.hh"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "net/framing/frame_error.hh"
#include "net/tests/test_owner.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/net/errors.hh"
#include "sched/sync/signal.hh"
#include "sched/tests/helpers.hh"

namespace {

using sched::testing::let_others_run;
using sched::testing::run_coroutine;

// A transfer machine as the peer part sees it, halfway through.
struct Owner : net_test::TestOwner {
  Owner() : TestOwner(7, "tx", {"bob", {"phone"}, false}) { progress_ = 0.5; }
};

// A kind whose hooks wait for ever unless a test gives them work.
struct Scripted : net::PeerTransfer {
  explicit Scripted(Owner& owner) : PeerTransfer(owner) {
    // Connected in the constructor, before `run()`, so `path` also holds the first state,
    // "starting". The lambda keeps `this`, so the object has to stay where it was built.
    machine().state_entered.connect([this](sched::fsm::State& s) { path.push_back(s.name); });
  }
  using Hook = std::function<void()>;
  // Nobody else can reach the local signal, so this wait ends only when the machine interrupts the
  // hook or its thread is terminated. A test that sees the machine leave such a state therefore
  // shows that the event itself broke the wait.
  static void forever() {
    sched::Signal never;
    sched::wait(never);
  }
  void set_up() override { play(hooks["set_up"], false); }
  // Unscripted, this returns at once, which counts as a connection made: the machine goes straight
  // on to "transferring".
  void connect() override { play(hooks["connect"], false); }
  void wait_for_endpoints() override { play(hooks["wait_for_endpoints"], true); }
  void transfer() override { play(hooks["transfer"], true); }
  void wait_for_device() override { play(hooks["wait_for_device"], true); }
  void finish() override {}
  void start() override {}
  void begin() override {}
  // Looking up a missing name in `hooks` inserts an empty function, which tests false here, and
  // `wait` then decides between blocking and returning at once. What a hook throws passes through
  // to the machine, as the error tests need.
  void play(const Hook& hook, bool wait) {
    if (hook) return hook();
    if (wait) forever();
  }
  std::string at() const { return path.empty() ? "" : path.back(); }
  std::map<std::string, Hook> hooks;
  std::vector<std::string> path;
};

// Lets the machine run until it is in `state` (or a long while has passed);
// the state it is in.
std::string settle(const Scripted& t, const std::string& state) {
  // The wait is bounded, so a machine that never gets to `state` fails the caller's comparison
  // instead of hanging the test.
  for (int i = 0; i < 200 && t.at() != state; ++i) sched::yield();
  // The extra turns catch a state that is only passed through. With a `connect` that returns at
  // once, the machine would be seen in "connecting", move on during these yields, and be reported
  // as "transferring".
  for (int i = 0; i < 10; ++i) sched::yield();
  return t.at();
}

// Runs the machine in a coroutine; the test drives it and then stops it.
struct Running {
  // The thread keeps a reference to `t`, so a `Running` must be declared after its `Scripted`, to
  // be destroyed first. Letting others run here gives the machine a turn before the test goes on.
  explicit Running(Scripted& t) : thread("machine", [&t] { t.run(); }) { let_others_run(); }
  ~Running() {
    if (!thread.done()) thread.terminate_now();
  }
  sched::Thread thread;
};

// The scripted hooks don't look at the address, so nothing is ever dialled.
const std::vector<net::Endpoint> some = {{"127.0.0.1", 1}};

TEST(PeerTransfer, WaitsForEndpointsThenConnectsAndTransfers) {
  run_coroutine([] {
    Owner owner;
    Scripted t(owner);
    t.hooks["transfer"] = [&] { owner.finished_ = true; };
    Running r(t);
    EXPECT_EQ(settle(t, "awaiting_endpoints"), "awaiting_endpoints");
    // The owner has no separate state for this wait: it already shows as connecting.
    EXPECT_EQ(owner.state, net::transaction_state::connecting);
    t.set_endpoints(some, {});
    sched::wait(r.thread);
    EXPECT_EQ(t.path, (std::vector<std::string>{"starting", "setting_up", "awaiting_endpoints",
                                                "connecting", "transferring", "finished"}));
    // Finishing leaves the owner's state as the exchange set it; the end of the machine is seen in
    // `path` alone.
    EXPECT_EQ(owner.state, net::transaction_state::transferring);
    EXPECT_FALSE(owner.failed_.opened());
  });
}

// Events by state: where the machine is, what happens, where it goes.
TEST(PeerTransfer, EventsByState) {
  // `reach` runs before the machine starts, so it only prepares hooks, signals and devices;
  // `event` runs once `state` is reached. `reach_after_pause` comes last with a default because
  // only rows whose `next` is "paused" use it.
  struct Row {
    const char* what;
    std::function<void(Scripted&, Owner&)> reach;  // brings the machine into the state
    const char* state;
    std::function<void(Scripted&, Owner&)> event;
    const char* next;
    const char* reach_after_pause = "";
  };
  const auto endpoints = [](Scripted& t, Owner&) { t.set_endpoints(some, {}); };
  const auto nothing = [](Scripted&, Owner&) {};
  // Connecting succeeds at once and the unscripted `transfer` blocks, which holds the machine in
  // "transferring".
  const auto in_transfer = [](Scripted& t, Owner&) {
    t.hooks["connect"] = [] {};
    t.set_endpoints(some, {});
  };
  // The blocking hook is what holds the machine in "connecting"; an unscripted one would let it
  // slip on to "transferring".
  const auto in_connect = [](Scripted& t, Owner&) {
    t.hooks["connect"] = Scripted::forever;
    t.set_endpoints(some, {});
  };
  // Gives no endpoints, so the machine first waits for them. The blocking hook matters only
  // afterwards, when `settle` has to find it still in "connecting".
  const auto slow_connect = [](Scripted& t, Owner&) { t.hooks["connect"] = Scripted::forever; };
  // Runs before the machine starts, so changing the list is enough. Once it runs,
  // `update_devices()` must follow the change, as in `device` and `device_goes`.
  const auto no_device = [](Scripted&, Owner& o) { o.user.devices.clear(); };
  const auto stop = [](Scripted&, Owner& o) { o.stopped_.open(); };
  const auto pause = [](Scripted&, Owner& o) { o.pause_.open(); };
  const auto complete = [](Scripted&, Owner& o) { o.completed_.open(); };
  const auto withdraw = [](Scripted& t, Owner&) { t.clear_endpoints(); };
  const auto device = [](Scripted& t, Owner& o) {
    o.user.devices = {"phone"};
    t.update_devices();
  };
  // Opened ahead of the start, the signal has the machine come to rest in "paused" without a test
  // event.
  const auto paused = [](Scripted&, Owner& o) { o.pause_.open(); };
  const auto device_goes = [](Scripted& t, Owner& o) {
    o.user.devices.clear();
    t.update_devices();
  };
  const Row rows[] = {
      {"stop while awaiting endpoints", nothing, "awaiting_endpoints", stop, "finished"},
      {"stop while connecting", in_connect, "connecting", stop, "finished"},
      {"stop while transferring", in_transfer, "transferring", stop, "finished"},
      {"stop while awaiting a device", no_device, "awaiting_device", stop, "finished"},
      {"stop while paused", paused, "paused", stop, "finished"},
      {"pause while transferring", in_transfer, "transferring", pause, "paused", "transferring"},
      {"pause while awaiting endpoints", nothing, "awaiting_endpoints", pause, "paused",
       "awaiting_endpoints"},
      {"pause while connecting", in_connect, "connecting", pause, "paused", "connecting"},
      {"pause while awaiting a device", no_device, "awaiting_device", pause, "paused",
       "awaiting_device"},
      {"endpoints withdrawn while connecting", in_connect, "connecting", withdraw,
       "awaiting_endpoints"},
      {"endpoints while awaiting them", slow_connect, "awaiting_endpoints", endpoints,
       "connecting"},
      {"a device comes", no_device, "awaiting_device", device, "awaiting_endpoints"},
      // One side only answers: no endpoints of the peer are withdrawn for it.
      {"the device goes while connecting", in_connect, "connecting", device_goes,
       "awaiting_device"},
      {"the device goes while transferring", in_transfer, "transferring", device_goes,
       "awaiting_device"},
      {"completed while transferring", in_transfer, "transferring", complete, "finished"},
      {"completed while awaiting endpoints", nothing, "awaiting_endpoints", complete, "finished"},
  };
  for (const Row& row : rows) {
    // Each row gets its own owner and machine, since an opened signal or a recorded path would
    // otherwise carry over into the next row.
    run_coroutine([&] {
      Owner owner;
      Scripted t(owner);
      row.reach(t, owner);
      Running r(t);
      EXPECT_EQ(settle(t, row.state), row.state) << row.what;
      row.event(t, owner);
      EXPECT_EQ(settle(t, row.next), row.next) << row.what;
      if (std::string(row.next) == "paused") {
        EXPECT_EQ(owner.state, net::transaction_state::paused) << row.what;
        // Closing the signal resumes the machine in the state it was paused in: a pause while
        // connecting gives "connecting", "paused", "connecting".
        owner.pause_.close();
        EXPECT_EQ(settle(t, row.reach_after_pause), row.reach_after_pause) << row.what;
      }
      // Stopping, pausing and losing the device or endpoints are ordinary events, not failures.
      EXPECT_FALSE(owner.failed_.opened()) << row.what;
    });
  }
}

// Errors of the exchange by class: network and frame errors reconnect,
// anything else ends the transfer with its text.
TEST(PeerTransfer, ErrorsOfTheExchange) {
  struct Row {
    const char* what;
    std::function<void()> raise;
    bool fatal;
  };
  const Row rows[] = {
      {"network", [] { throw net::ConnectionClosed(); }, false},
      {"frame", [] { throw net::ProtocolError("bad packet"); }, false},
      {"digest", [] { throw net::FrameDigestError(); }, false},
      {"other", [] { throw vimo::Error("disk full"); }, true},
      {"standard", [] { throw std::runtime_error("boom"); }, true},
  };
  for (const Row& row : rows) {
    run_coroutine([&] {
      Owner owner;
      Scripted t(owner);
      int transfers = 0;
      t.hooks["connect"] = [] {};
      // Only the first exchange raises. A network or frame error thus leads to a second one that
      // finishes, making two, while a fatal error leaves the count at one.
      t.hooks["transfer"] = [&] {
        if (++transfers == 1) row.raise();
        owner.finished_ = true;
      };
      // Given once only: the second exchange is reached without new endpoints, so an error of the
      // connection doesn't discard them.
      t.set_endpoints(some, {});
      // Called directly, without `Running`, because the machine ends by itself in every row.
      t.run();
      EXPECT_EQ(t.at(), "finished") << row.what;
      EXPECT_EQ(owner.failed_.opened(), row.fatal) << row.what;
      EXPECT_EQ(transfers, row.fatal ? 1 : 2) << row.what;
      EXPECT_EQ(owner.error.empty(), !row.fatal) << row.what;
    });
  }
}

TEST(PeerTransfer, ConnectingRetriesNetworkErrorsOnly) {
  run_coroutine([] {
    Owner owner;
    Scripted t(owner);
    int attempts = 0;
    // Attempts one and two time out and are retried; the third throws an error of another class,
    // which ends the transfer with its text. A count of three shows both rules.
    t.hooks["connect"] = [&] {
      if (++attempts < 3) throw net::TimeoutError();
      throw vimo::Error("no client state");
    };
    t.set_endpoints(some, {});
    t.run();
    EXPECT_EQ(attempts, 3);
    EXPECT_TRUE(owner.failed_.opened());
    EXPECT_NE(owner.error.find("no client state"), std::string::npos) << owner.error;
  });
}

TEST(PeerTransfer, CompleteProgressShowsTransferredAndSelfSendsNeedAnotherDevice) {
  run_coroutine([] {
    Owner owner;
    // With the progress complete, the wait for a device shows as transferred, although the machine
    // is still in "awaiting_device".
    owner.progress_ = 1.0;
    owner.user = {"me", {"this"}, true};
    Scripted t(owner);
    Running r(t);
    EXPECT_EQ(settle(t, "awaiting_device"), "awaiting_device");
    EXPECT_EQ(owner.state, net::transaction_state::transferred);
    EXPECT_FALSE(t.device_present().opened());
    // "this" alone did not count as a device to send to; adding "laptop" opens the way to
    // "awaiting_endpoints".
    owner.user.devices.push_back("laptop");
    t.update_devices();
    EXPECT_EQ(settle(t, "awaiting_endpoints"), "awaiting_endpoints");
  });
}

}  // namespace
