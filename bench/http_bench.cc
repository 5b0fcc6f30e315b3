// HTTP client throughput beside the curl command line, on one local server:
// many small requests, then one large download.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "../http/tests/test_server.hh"
#include "http/request.hh"
#include "sched/scope.hh"

namespace {

http::testing::TestServer& server() {
  static http::testing::TestServer instance;
  return instance;
}

constexpr int small_requests = 200;
constexpr int large_size = 64 * 1024 * 1024;

double seconds_of(const std::string& command) {
  auto const start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Many small requests, eight at a time on one scheduler.
void BM_SmallRequests(benchmark::State& state) {
  for (auto _ : state)
    http::testing::run_coroutine([] {
      sched::Scope scope;
      for (int worker = 0; worker < 8; ++worker)
        scope.run_background("client", [] {
          for (int i = 0; i < small_requests / 8; ++i) {
            http::Request request(server().url("/status/200"), http::GET);
            benchmark::DoNotOptimize(request.response());
          }
        });
      scope.wait();
    });
  state.SetItemsProcessed(state.iterations() * small_requests);
}
BENCHMARK(BM_SmallRequests)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmallRequestsCurl(benchmark::State& state) {
  // One curl process fetching the same URLs over reused connections.
  std::string command = "curl -s --no-progress-meter -Z --parallel-max 8";
  for (int i = 0; i < small_requests; ++i)
    command += " -o /dev/null " + server().url("/status/200");
  for (auto _ : state)
    if (seconds_of(command) < 0) state.SkipWithError("curl failed");
  state.SetItemsProcessed(state.iterations() * small_requests);
}
BENCHMARK(BM_SmallRequestsCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargeDownload(benchmark::State& state) {
  std::string const url = server().url("/bytes/" + std::to_string(large_size));
  for (auto _ : state)
    http::testing::run_coroutine([&] {
      http::Request::Configuration conf;
      conf.response_limit = large_size;
      http::Request request(url, http::GET, conf);
      char block[65536];
      std::size_t total = 0;
      while (request.read(block, sizeof block) || request.gcount())
        total += static_cast<std::size_t>(request.gcount());
      if (total != static_cast<std::size_t>(large_size)) std::abort();
    });
  state.SetBytesProcessed(state.iterations() * large_size);
}
BENCHMARK(BM_LargeDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargeDownloadCurl(benchmark::State& state) {
  std::string const command =
      "curl -s -o /dev/null " + server().url("/bytes/" + std::to_string(large_size));
  for (auto _ : state)
    if (seconds_of(command) < 0) state.SkipWithError("curl failed");
  state.SetBytesProcessed(state.iterations() * large_size);
}
BENCHMARK(BM_LargeDownloadCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
