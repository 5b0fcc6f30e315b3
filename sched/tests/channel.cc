/*
 * Passes items between coroutines through channels and checks the order they come out in and when
 * either side is suspended. A reader parks in `get` while there is nothing to take, and a producer
 * parks in `put` after its item went in, once the size has reached `max_size`. Tests with a second
 * coroutine let it run to such a point, act on the channel, and yield again before looking at what
 * it recorded.
 */
#include "sched/sync/channel.hh"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "helpers.hh"
#include "sched/core/wait.hh"

namespace sched {
namespace {

// A chunk as the transfer code queues them: data, then offset, priority.
struct Chunk {
  std::string data;
  std::uint64_t offset;
  std::uint32_t priority;
  // Priority decides and offset breaks ties; `data` takes no part. Used through `std::greater`, it
  // puts the smallest chunk in front: priority 1 with offset 3, then 1 with 9, then 2 with 5.
  bool operator>(const Chunk& other) const {
    return std::tie(priority, offset) > std::tie(other.priority, other.offset);
  }
};
using ChunkChannel = Channel<Chunk, PriorityQueue<Chunk, std::greater<Chunk>>>;

TEST(Channel, PriorityChannelGivesSmallestPriorityThenOffset) {
  std::vector<std::pair<std::uint32_t, std::uint64_t>> order;
  testing::run_coroutine([&] {
    ChunkChannel channel;
    for (auto [priority, offset] : {std::pair<std::uint32_t, std::uint64_t>{2, 5}, {1, 9}, {1, 3}})
      channel.put(Chunk{"x", offset, priority});
    EXPECT_EQ(1u, channel.front().priority);
    while (!channel.empty()) {
      Chunk c = channel.get();
      order.emplace_back(c.priority, c.offset);
    }
  });
  EXPECT_EQ((std::vector<std::pair<std::uint32_t, std::uint64_t>>{{1, 3}, {1, 9}, {2, 5}}), order);
}

TEST(Channel, FifoChannelKeepsArrivalOrderAndWakesAWaitingReader) {
  std::vector<int> got;
  testing::run_coroutine([&] {
    Channel<std::unique_ptr<int>> channel;
    new Thread(
        "reader",
        [&] {
          for (int i = 0; i < 3; ++i) got.push_back(*channel.get());
        },
        true);
    testing::let_others_run();
    for (int i = 1; i <= 3; ++i) channel.put(std::make_unique<int>(i));
    testing::let_others_run();
  });
  EXPECT_EQ((std::vector<int>{1, 2, 3}), got);
}

TEST(Channel, FullChannelSuspendsTheProducerUntilAGet) {
  std::vector<std::string> trace;
  testing::run_coroutine([&] {
    Channel<int> channel;
    channel.max_size(1);
    new Thread(
        "producer",
        [&] {
          channel.put(1);
          trace.push_back("put 1 returned");
        },
        true);
    testing::let_others_run();
    // The item is already in the channel although `put` has not returned: one item reaches the
    // limit of 1, so the producer waits after adding it and not before.
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(1, channel.get());
    trace.push_back("got");
    testing::let_others_run();
  });
  EXPECT_EQ((std::vector<std::string>{"got", "put 1 returned"}), trace);
}

// A consumer that waits for the smallest item finds it, although the
// channel was full before it came: its producer added it with the rest of
// its items at once, and waits only then.
TEST(Channel, PutAllAddsEveryItemBeforeItWaits) {
  std::vector<std::string> trace;
  testing::run_coroutine([&] {
    ChunkChannel channel;
    channel.max_size(2);
    new Thread(
        "ahead",
        [&] {
          channel.put(Chunk{"c", 3, 0});
          // The first put leaves one item, below the limit of 2, and returns; this one makes two
          // and suspends.
          channel.put(Chunk{"d", 4, 0});
          trace.push_back("ahead returned");
        },
        true);
    testing::let_others_run();
    new Thread(
        "behind",
        [&] {
          channel.put_all({Chunk{"a", 1, 0}, Chunk{"b", 2, 0}});
          trace.push_back("behind returned");
        },
        true);
    testing::let_others_run();
    EXPECT_EQ(4u, channel.size());
    // All four have priority 0, so offsets 1 to 4 decide, and the later producer's chunks come out
    // first.
    for (const char* expected : {"a", "b", "c", "d"}) EXPECT_EQ(expected, channel.get().data);
    testing::let_others_run();
  });
  EXPECT_EQ((std::vector<std::string>{"ahead returned", "behind returned"}), trace);
}

TEST(Channel, ClosedChannelDoesNotWakeReadersUntilOpened) {
  testing::run_coroutine([] {
    Channel<int> channel;
    bool read = false;
    channel.close();
    new Thread(
        "reader",
        [&] {
          EXPECT_EQ(4, channel.get());
          read = true;
        },
        true);
    testing::let_others_run();
    channel.put(4);
    testing::let_others_run();
    // The item is queued, yet the reader stays parked until `open`.
    EXPECT_FALSE(read);
    channel.open();
    testing::let_others_run();
    EXPECT_TRUE(read);
  });
}

TEST(Channel, ClearReleasesProducersAndDropsItems) {
  testing::run_coroutine([] {
    auto alive = std::make_shared<int>(0);
    Channel<std::shared_ptr<int>> channel;
    channel.max_size(1);
    bool released = false;
    new Thread(
        "producer",
        [&] {
          channel.put(alive);
          released = true;
        },
        true);
    testing::let_others_run();
    // One owner is `alive` and the other the queued copy, so the count falls to 1 as soon as
    // `clear` drops the item, before the producer runs again.
    EXPECT_EQ(2, alive.use_count());
    channel.clear();
    EXPECT_EQ(1, alive.use_count());
    testing::let_others_run();
    EXPECT_TRUE(released);
  });
}

}  // namespace
}  // namespace sched
