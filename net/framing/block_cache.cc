#include "net/framing/block_cache.hh"

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "net/limits.hh"

namespace net {
namespace {

/// The kept blocks, shared by every thread of the process (packets are
/// made on one thread and dropped on another).
class BlockCache {
 public:
  void* take(std::size_t size) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // The smallest that fits, unless it wastes more than a quarter.
      std::size_t best = blocks_.size();
      for (std::size_t i = 0; i < blocks_.size(); ++i)
        if (blocks_[i].size >= size && blocks_[i].size - size <= size / 4 &&
            (best == blocks_.size() || blocks_[i].size < blocks_[best].size))
          best = i;
      if (best != blocks_.size()) {
        void* block = blocks_[best].block;
        kept_ -= blocks_[best].size;
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(best));
        return block;
      }
    }
    return std::malloc(size);
  }

  // The newest block is kept, the oldest freed to make room for it: once
  // the blocks of a transfer that ended fill the cache, the next transfer's
  // blocks still come back.
  void give(void* block) {
    const std::size_t size = ::malloc_usable_size(block);
    if (size < limits::kept_block_min || size > limits::kept_block_bytes) {
      std::free(block);
      return;
    }
    std::vector<void*> oldest;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      std::size_t dropped = 0;
      while (kept_ + size > limits::kept_block_bytes) {
        oldest.push_back(blocks_[dropped].block);
        kept_ -= blocks_[dropped].size;
        ++dropped;
      }
      blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(dropped));
      blocks_.push_back({block, size});
      kept_ += size;
    }
    for (void* old : oldest) std::free(old);
  }

 private:
  struct Kept {
    void* block;
    std::size_t size;
  };
  std::mutex mutex_;
  std::vector<Kept> blocks_;  // oldest first
  std::size_t kept_ = 0;
};

// Never destroyed: packets dropped by threads still running at exit find
// it there; what it keeps goes with the process.
BlockCache& cache() {
  static BlockCache* const kept = new BlockCache;
  return *kept;
}

}  // namespace

void* take_block(std::size_t size) {
  if (size < limits::kept_block_min) return std::malloc(size);
  return cache().take(size);
}

void give_block(void* block) {
  if (block) cache().give(block);
}

}  // namespace net
