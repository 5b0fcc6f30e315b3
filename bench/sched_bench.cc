// Coroutine scheduler against its bare building blocks, side by side:
//   wake/yield through a sched::Signal vs. a Boost.Context fiber resume pair;
//   mt_run from another thread vs. asio::post plus a std::promise;
//   starting and finishing 100,000 coroutines in batches (time and peak
//   memory).

#include <sys/resource.h>

#include <algorithm>
#include <future>
#include <new>
#include <thread>

#include <benchmark/benchmark.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/context/fiber.hpp>

#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/sync/signal.hh"

namespace {

namespace ctx = boost::context;

void BM_FiberResumePair(benchmark::State& state) {
  bool stop = false;
  ctx::fiber fiber([&stop](ctx::fiber&& caller) {
    while (!stop) caller = std::move(caller).resume();
    return std::move(caller);
  });
  for (auto _ : state) fiber = std::move(fiber).resume();
  stop = true;
  fiber = std::move(fiber).resume();
}
BENCHMARK(BM_FiberResumePair);

// One round trip: a coroutine wakes its partner through a signal and waits
// until the partner wakes it back, as the fiber pair resumes and returns.
void BM_SignalWakeYield(benchmark::State& state) {
  sched::Scheduler scheduler;
  sched::Signal ping, pong;
  bool stop = false;
  new sched::Thread(
      scheduler, "partner",
      [&] {
        while (true) {
          ping.wait();
          if (stop) return;
          pong.signal();
        }
      },
      true);
  new sched::Thread(
      scheduler, "driver",
      [&] {
        sched::yield();
        sched::yield();
        for (auto _ : state) {
          ping.signal();
          pong.wait();
        }
        stop = true;
        ping.signal();
      },
      true);
  scheduler.run();
}
BENCHMARK(BM_SignalWakeYield);

void BM_AsioPostPromise(benchmark::State& state) {
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::thread runner([&] { io.run(); });
  for (auto _ : state) {
    std::promise<int> promise;
    std::future<int> result = promise.get_future();
    boost::asio::post(io, [&] { promise.set_value(1); });
    benchmark::DoNotOptimize(result.get());
  }
  work.reset();
  runner.join();
}
BENCHMARK(BM_AsioPostPromise)->UseRealTime();

void BM_MtRun(benchmark::State& state) {
  sched::Scheduler scheduler;
  sched::Signal stop;
  new sched::Thread(
      scheduler, "keep alive", [&] { stop.wait(); }, true);
  std::thread engine([&] { scheduler.run(); });
  for (auto _ : state) benchmark::DoNotOptimize(scheduler.mt_run("bench", [] { return 1; }));
  scheduler.mt_run("stop", [&] { stop.signal(); });
  engine.join();
}
BENCHMARK(BM_MtRun)->UseRealTime();

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// 100,000 coroutines, at most `state.range(0)` of them alive at once: the
// spawner starts a batch, waits for all of it, starts the next. With every
// one alive at once each needs a stack of its own (two mappings with its
// guard page, so the process's mapping limit may refuse some: the run is
// then reported as an error); small batches show the reuse of stacks.
void BM_HundredThousandCoroutines(benchmark::State& state) {
  const int count = 100000;
  const int batch = static_cast<int>(state.range(0));
  const long rss_before = peak_rss_kib();
  for (auto _ : state) {
    sched::Scheduler scheduler;
    int finished = 0;
    new sched::Thread(
        scheduler, "spawner",
        [&] {
          for (int started = 0; started < count; started += batch) {
            sched::Signal batch_done;
            int alive = std::min(batch, count - started);
            for (int i = std::min(batch, count - started); i > 0; --i)
              new sched::Thread(
                  "worker",
                  [&] {
                    sched::yield();
                    ++finished;
                    if (--alive == 0) batch_done.signal();
                  },
                  true);
            batch_done.wait();
          }
        },
        true);
    try {
      scheduler.run();
    } catch (const std::bad_alloc&) {
      state.SkipWithError("no stack could be mapped (see vm.max_map_count)");
      return;
    }
    benchmark::DoNotOptimize(finished);
  }
  state.counters["coroutines/s"] =
      benchmark::Counter(double(count) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = double(peak_rss_kib()) / 1024;
  state.counters["rss_growth_MiB"] = double(peak_rss_kib() - rss_before) / 1024;
}
BENCHMARK(BM_HundredThousandCoroutines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(16)
    ->Arg(1000)
    ->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
