// The round trip of a small authenticated GET against the local service:
// through server::Client, through a bare http::Request with the same
// settings, and through the curl command line.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "../http/tests/test_server.hh"
#include "../server/tests/local_service.hh"
#include "http/request/request.hh"
#include "server/client/client.hh"
#include "server/wire_names.hh"

namespace {

// Times batches of 200 requests over four routes that share one Setup: a service, a signed-in
// client, its cookie and a URL. The first benchmark to call setup() builds it, and later ones
// reuse the same session. Three routes run each batch inside a single coroutine run, while the
// fourth hands the whole batch to one curl process. Each reports iterations times 200 as items, so
// the rates compare as requests per second.
constexpr int requests_per_run = 200;

/// The service, an account signed in on `client`, and its session cookie.
struct Setup {
  Setup() {
    service.start();
    client = std::make_unique<server::Client>("http", "127.0.0.1",
                                              static_cast<std::uint16_t>(service.api_port()));
    http::testing::run_coroutine([this] {
      client->create_account("bench@example.org", "Bench", "bench password", boost::none);
      client->login("bench@example.org", "bench password", vimo::UUID::random(), boost::none,
                    boost::none, boost::none, boost::none, boost::none);
      // Read only after login, since the bare request and curl send this session by hand.
      cookie = client->session_cookie();
    });
    url = client->url(server::wire::path::self_path);
  }

  // Declared before the client so that it is destroyed after it: members go in reverse order.
  server::testing::LocalService service;
  std::unique_ptr<server::Client> client;
  std::string cookie;
  std::string url;
};

Setup& setup() {
  // Built on the first call, which each benchmark makes before its timed loop, so account creation
  // and login stay out of the figures.
  static Setup instance;
  return instance;
}

void BM_ClientGet(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state)
    http::testing::run_coroutine([&] {
      for (int i = 0; i < requests_per_run; ++i) benchmark::DoNotOptimize(s.client->fetch_self());
    });
  state.SetItemsProcessed(state.iterations() * requests_per_run);
}
// Wall-clock time, because a request also spends time waiting for the service, which this thread's
// CPU time would miss.
BENCHMARK(BM_ClientGet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareRequestGet(benchmark::State& state) {
  Setup& s = setup();
  http::Request::Configuration configuration(sched::duration_seconds(30));
  configuration.version = 0;
  configuration.cookies[server::wire::cookie::session_cookie_name] = s.cookie;
  for (auto _ : state)
    http::testing::run_coroutine([&] {
      for (int i = 0; i < requests_per_run; ++i) {
        http::Request request(s.url, http::GET, configuration);
        // A refused request must not be timed as a good one, so any status but 200 ends the whole
        // process.
        if (request.status() != 200) std::abort();
        benchmark::DoNotOptimize(request.response());
      }
    });
  state.SetItemsProcessed(state.iterations() * requests_per_run);
}
BENCHMARK(BM_BareRequestGet)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare request with the client's shared cookie store and user agent.
void BM_SharedRequestGet(benchmark::State& state) {
  Setup& s = setup();
  http::Request::Configuration configuration(sched::duration_seconds(30));
  configuration.version = 0;
  for (auto _ : state)
    http::testing::run_coroutine([&] {
      for (int i = 0; i < requests_per_run; ++i) {
        // No cookie is set in the configuration here; the session comes through the client passed
        // in.
        http::Request request = server::make_request(*s.client, s.url, http::GET, configuration);
        if (request.status() != 200) std::abort();
        benchmark::DoNotOptimize(request.response());
      }
    });
  state.SetItemsProcessed(state.iterations() * requests_per_run);
}
BENCHMARK(BM_SharedRequestGet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlGet(benchmark::State& state) {
  Setup& s = setup();
  // One curl process for all requests, so that its start-up counts once.
  std::string command = "curl -s --fail --http1.0 -b " +
                        std::string(server::wire::cookie::session_cookie_name) + "=" + s.cookie;
  // curl pairs each -o with one URL, so the option is repeated; otherwise the remaining bodies
  // would go to standard output.
  for (int i = 0; i < requests_per_run; ++i) command += " -o /dev/null " + s.url;
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  state.SetItemsProcessed(state.iterations() * requests_per_run);
}
BENCHMARK(BM_CurlGet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
