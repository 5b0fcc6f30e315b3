// Put and get throughput of 1 MiB objects against s3rver on loopback: the
// object-store client (signed, digested, on the scheduler) beside a plain
// libcurl PUT and GET of the same bytes on the same server (no signature;
// s3rver takes them unsigned). Each reference checks that its answer was
// 200, and its GET that it got every byte.
//
//   build/bench/objectstore_bench   (needs `npm ci` in testing/)
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <string>

#include "store_server.hh"

namespace {

using objectstore::testing::local_credentials;
using objectstore::testing::LocalClient;
using objectstore::testing::run_coroutine;
using objectstore::testing::StoreServer;

constexpr std::size_t object_size = 1 << 20;

StoreServer& server() {
  static StoreServer instance;
  return instance;
}

const std::string& payload() {
  static const std::string data(object_size, 'o');
  return data;
}

void BM_ClientPut(benchmark::State& state) {
  run_coroutine([&] {
    LocalClient store(server().port(), local_credentials("bench"));
    int i = 0;
    for (auto _ : state) store.put_object(crypto::BytesView(payload()), std::to_string(i++ % 16));
  });
  state.SetBytesProcessed(state.iterations() * object_size);
}
BENCHMARK(BM_ClientPut)->UseRealTime();

void BM_ClientGet(benchmark::State& state) {
  run_coroutine([&] {
    LocalClient store(server().port(), local_credentials("bench"));
    store.put_object(crypto::BytesView(payload()), "read");
    for (auto _ : state) benchmark::DoNotOptimize(store.get_object("read"));
  });
  state.SetBytesProcessed(state.iterations() * object_size);
}
BENCHMARK(BM_ClientGet)->UseRealTime();

std::size_t read_payload(char* out, std::size_t size, std::size_t count, void* user) {
  auto* offset = static_cast<std::size_t*>(user);
  std::size_t n = std::min(size * count, payload().size() - *offset);
  std::memcpy(out, payload().data() + *offset, n);
  *offset += n;
  return n;
}

std::size_t drop(char*, std::size_t size, std::size_t count, void*) { return size * count; }

std::size_t count(char*, std::size_t size, std::size_t n, void* total) {
  *static_cast<std::size_t*>(total) += size * n;
  return size * n;
}

std::string reference_url() {
  return "http://127.0.0.1:" + std::to_string(server().port()) + "/" + StoreServer::bucket +
         "/bench/curl";
}

long response_code(CURL* curl) {
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

// One unsigned reference PUT of the payload to `url`; true when it was stored.
bool reference_put(CURL* curl, const std::string& url) {
  std::size_t offset = 0;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(object_size));
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_payload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &offset);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, drop);
  return curl_easy_perform(curl) == CURLE_OK && response_code(curl) == 200;
}

void BM_CurlPut(benchmark::State& state) {
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  auto url = reference_url();
  for (auto _ : state) {
    if (!reference_put(curl.get(), url)) {
      state.SkipWithError("curl PUT failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * object_size);
}
BENCHMARK(BM_CurlPut)->UseRealTime();

void BM_CurlGet(benchmark::State& state) {
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  auto url = reference_url();
  // The object the GETs read, stored by the reference's own PUT.
  if (!reference_put(curl.get(), url)) {
    state.SkipWithError("curl PUT failed");
    return;
  }
  curl_easy_reset(curl.get());
  for (auto _ : state) {
    std::size_t total = 0;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, count);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &total);
    if (curl_easy_perform(curl.get()) != CURLE_OK || response_code(curl.get()) != 200 ||
        total != object_size) {
      state.SkipWithError("curl GET failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * object_size);
}
BENCHMARK(BM_CurlGet)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
