// The costs every line of the system pays: a log statement that does not
// show, formatting a message, and building an error.
//
// Run: build/bench/core_bench

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

// Sets three costs beside a plain yardstick each: a log statement against one relaxed atomic load,
// vimo::format_string against snprintf, and building vimo::Error against std::runtime_error. Each
// function is registered right after its body. Results go through DoNotOptimize so that the
// compiler can't drop the work. The functions share no state, so each can run alone through the
// library's filter.
VIMO_LOG_COMPONENT("bench.core");

namespace {

void relaxed_atomic_load(benchmark::State& state) {
  std::atomic<int> flag{0};
  for (auto _ : state) benchmark::DoNotOptimize(flag.load(std::memory_order_relaxed));
}
BENCHMARK(relaxed_atomic_load);

void disabled_log_statement(benchmark::State& state) {
  int value = 42;
  for (auto _ : state) {
    VIMO_LOG(4, "never shown %s", value);
    // Makes the compiler assume that memory has changed, so that whatever the statement reads from
    // memory is read again in each round, not hoisted out of the loop.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(disabled_log_statement);

void format_string_args(benchmark::State& state) {
  const auto count = state.range(0);
  for (auto _ : state) {
    // The switch sits inside the timed loop here and in snprintf_args alike, so its cost weighs on
    // both sides of the comparison.
    switch (count) {
      case 1:
        benchmark::DoNotOptimize(vimo::format_string("a %s", 1));
        break;
      case 2:
        benchmark::DoNotOptimize(vimo::format_string("a %s %s", 1, "two"));
        break;
      case 3:
        benchmark::DoNotOptimize(vimo::format_string("a %s %s %s", 1, "two", 3.5));
        break;
      default:
        // Takes count 4, the top of DenseRange(1, 4).
        benchmark::DoNotOptimize(vimo::format_string("a %s %s %s %s", 1, "two", 3.5, 4u));
    }
  }
}
BENCHMARK(format_string_args)->DenseRange(1, 4);

void snprintf_args(benchmark::State& state) {
  const auto count = state.range(0);
  char buffer[128];
  for (auto _ : state) {
    switch (count) {
      case 1:
        std::snprintf(buffer, sizeof buffer, "a %d", 1);
        break;
      case 2:
        std::snprintf(buffer, sizeof buffer, "a %d %s", 1, "two");
        break;
      case 3:
        std::snprintf(buffer, sizeof buffer, "a %d %s %g", 1, "two", 3.5);
        break;
      default:
        std::snprintf(buffer, sizeof buffer, "a %d %s %g %u", 1, "two", 3.5, 4u);
    }
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(snprintf_args)->DenseRange(1, 4);

void build_vimo_error(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vimo::Error("something failed"));
}
BENCHMARK(build_vimo_error);

void build_runtime_error(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::runtime_error("something failed"));
}
BENCHMARK(build_runtime_error);

}  // namespace

BENCHMARK_MAIN();
