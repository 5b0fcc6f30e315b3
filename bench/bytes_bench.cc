// Buffer appends against std::vector, and base64 over 64 MiB.
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "vimo/bytes/base64.hh"
#include "vimo/bytes/buffer.hh"
#include "vimo/bytes/buffer_streambuf.hh"

namespace {

constexpr std::size_t base64_size = 64u << 20;

const std::string& random_bytes() {
  static const std::string bytes = [] {
    std::mt19937_64 gen(1);
    std::string s(base64_size, '\0');
    for (std::size_t i = 0; i < s.size(); i += 8) {
      auto v = gen();
      std::memcpy(&s[i], &v, 8);
    }
    return s;
  }();
  return bytes;
}

// Appends of 16 MiB in chunks into storage that the first round has
// grown and touched: each round measures the appends, not the allocator
// and the page faults of fresh memory (a new vector of 16 MiB costs 4096
// faults and a copy at every doubling, which is most of its time).
constexpr std::size_t append_total = 16u << 20;

void BufferAppend(benchmark::State& state) {
  const std::size_t chunk = state.range(0);
  const std::string data(chunk, 'x');
  vimo::Buffer b;
  b.capacity(vimo::Buffer::Size(append_total));
  for (auto _ : state) {
    b.clear();
    for (std::size_t n = 0; n < append_total; n += chunk)
      b.append(data.data(), vimo::Buffer::Size(chunk));
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(state.iterations() * append_total);
}

void VectorAppend(benchmark::State& state) {
  const std::size_t chunk = state.range(0);
  const std::string data(chunk, 'x');
  // Bytes of the vector's own type, so that insert copies them as a block.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  std::vector<std::uint8_t> v;
  v.reserve(append_total);
  for (auto _ : state) {
    v.clear();
    for (std::size_t n = 0; n < append_total; n += chunk) v.insert(v.end(), bytes, bytes + chunk);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetBytesProcessed(state.iterations() * append_total);
}

void Base64Encode(benchmark::State& state) {
  const auto& bytes = random_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(vimo::base64::encode(bytes).data());
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

void Base64Decode(benchmark::State& state) {
  const auto text = vimo::base64::encode(random_bytes());
  for (auto _ : state) benchmark::DoNotOptimize(vimo::base64::decode(text).data());
  state.SetBytesProcessed(state.iterations() * random_bytes().size());
}

void Base64StreamEncode(benchmark::State& state) {
  const auto& bytes = random_bytes();
  for (auto _ : state) {
    vimo::Buffer out;
    vimo::IOStream sink(vimo::ostreambuf(out));
    vimo::base64::Stream s(sink);
    s.write(bytes.data(), bytes.size());
    s.close();
    sink.close();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

}  // namespace

BENCHMARK(BufferAppend)->Arg(1)->Arg(16)->Arg(4096);
BENCHMARK(VectorAppend)->Arg(1)->Arg(16)->Arg(4096);
BENCHMARK(Base64Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64StreamEncode)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
