// FNV-1a from a random seed, with a final mix of the seed and the high bits.
#include "engine/machine/seeded_hash.hh"

#include <random>

namespace engine {
namespace machine {

namespace {
constexpr std::uint64_t fnv_offset = 14695981039346656037ull;
constexpr std::uint64_t fnv_prime = 1099511628211ull;
}  // namespace

SeededHash::SeededHash() {
  std::random_device device;
  seed_ = (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

std::uint64_t SeededHash::start() const { return fnv_offset ^ seed_; }

std::uint64_t SeededHash::mix(std::uint64_t h, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    h ^= bytes[i];
    h *= fnv_prime;
  }
  return h;
}

std::uint64_t SeededHash::finish(std::uint64_t h) const {
  h ^= seed_;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  return h ^ (h >> 33);
}

}  // namespace machine
}  // namespace engine
