// The interface's model hub holding 1,000 transactions and 200 users over a
// signed-in engine on the local service: the time of one poll's worth of
// reports that update 100 progressing transactions, an empty poll for
// comparison, and the hub's memory. Goal: one poll of 100 updates in 2 ms
// or less (the median).
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include "../server/tests/local_service.hh"
#include "vimo/core/environment.hh"
#include "vorn-gui-qt/hub/models/statuses.hh"
#include "vorn-gui-qt/hub/state/state.hh"

namespace {

constexpr std::uint32_t user_count = 200;
constexpr std::uint32_t transaction_count = 1000;
constexpr std::uint32_t updates_per_poll = 100;
// The synthetic users' and transactions' ids start here.
constexpr std::uint32_t first_user = 100000;
constexpr std::uint32_t first_transaction = 200000;

std::size_t heap_bytes() { return mallinfo2().uordblks; }

/// The service, the hub signed in to a fresh account, and the hub filled
/// with users and transactions the way the engine's reports fill it.
struct Setup {
  Setup() {
    scratch = boost::filesystem::temp_directory_path() /
              boost::filesystem::unique_path("hub-bench-%%%%%%%%");
    boost::filesystem::create_directories(scratch / "Downloads");
    service.start();
    vimo::os::setenv("HOME", scratch.string(), true);
    vimo::os::setenv("TOLVANE_API_PORT", std::to_string(service.api_port()), true);
    vimo::os::setenv("TOLVANE_NOTIFICATION_PORT", std::to_string(service.notify_port()), true);
    vimo::os::setenv("TOLVANE_ENGINE_LOG", (scratch / "engine.log").string(), true);
    vimo::os::setenv("TOLVANE_DOWNLOAD_DIR", (scratch / "Downloads").string(), true);
    hub = std::make_unique<vorn::State>();
    int status = 0;
    QObject::connect(hub.get(), &vorn::State::sign_up_finished, [&](int s) { status = s; });
    hub->sign_up("Bench", "bench@example.org", "bench password");
    while (status == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (status != 1) {
      std::fprintf(stderr, "the sign-up failed with %d\n", status);
      std::exit(1);
    }
    hub->load();
    me = hub->my_id();
    here = hub->device_id();

    std::size_t before = heap_bytes();
    for (std::uint32_t i = 0; i < user_count; ++i) {
      engine::User user;
      user.id = first_user + i;
      user.name = "Person " + std::to_string(i);
      user.detail = "person" + std::to_string(i);
      user.contact = true;
      hub->on_user(user);
    }
    {
      vorn::State::Batch batch(*hub);
      for (std::uint32_t i = 0; i < transaction_count; ++i)
        hub->on_transaction(record(first_transaction + i, vorn::status::finished, i));
    }
    held_bytes = heap_bytes() - before;
  }
  ~Setup() {
    hub.reset();
    boost::system::error_code ignored;
    boost::filesystem::remove_all(scratch, ignored);
  }

  // Transaction `id` between this user and person `n % 200`, received.
  engine::PeerTransaction record(std::uint32_t id, std::int32_t state, std::uint32_t n,
                                 double time = 1600000000) {
    engine::PeerTransaction r(id, state, first_user + n % user_count, vimo::UUID(), me,
                              vimo::UUID(), time + n, {"file.bin"}, 1 << 20, false, "", {}, "");
    r.recipient_device = here;
    return r;
  }

  boost::filesystem::path scratch;
  server::testing::LocalService service;
  std::unique_ptr<vorn::State> hub;
  std::uint32_t me = 0;
  std::string here;
  std::size_t held_bytes = 0;
};

Setup& setup() {
  static Setup instance;
  return instance;
}

void BM_PollOf100ProgressingTransactions(benchmark::State& state) {
  Setup& s = setup();
  std::uint32_t round = 0;
  for (auto _ : state) {
    ++round;
    // What one poll runs: 100 reports of running transfers, their size
    // and time moving on, in one batch as `poll` runs them.
    vorn::State::Batch batch(*s.hub);
    for (std::uint32_t i = 0; i < updates_per_poll; ++i) {
      std::uint32_t n = (round * updates_per_poll + i) % transaction_count;
      s.hub->on_transaction(
          s.record(first_transaction + n, vorn::status::transferring, n, 1600000000 + round));
    }
  }
  state.counters["users"] = static_cast<double>(s.hub->users().size());
  state.counters["transactions"] = static_cast<double>(s.hub->transactions().size());
  state.counters["held_KiB"] = static_cast<double>(s.held_bytes) / 1024.0;
}
BENCHMARK(BM_PollOf100ProgressingTransactions)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_EmptyPoll(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) s.hub->poll();
}
BENCHMARK(BM_EmptyPoll)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("hub memory for %u users and %u transactions: %.1f KiB\n", user_count,
              transaction_count, static_cast<double>(setup().held_bytes) / 1024.0);
  return 0;
}
