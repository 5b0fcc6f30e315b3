#include "net/framing/block_cache.hh"

#include <malloc.h>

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
        blocks_[best] = blocks_.back();
        blocks_.pop_back();
        return block;
      }
    }
    return std::malloc(size);
  }

  void give(void* block) {
    const std::size_t size = ::malloc_usable_size(block);
    if (size >= limits::kept_block_min) {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (kept_ + size <= limits::kept_block_bytes) {
        blocks_.push_back({block, size});
        kept_ += size;
        return;
      }
    }
    std::free(block);
  }

 private:
  struct Kept {
    void* block;
    std::size_t size;
  };
  std::mutex mutex_;
  std::vector<Kept> blocks_;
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
