#include "net/framing/packet.hh"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "net/framing/big_endian.hh"
#include "net/framing/frame_error.hh"
#include "vimo/core/assert.hh"

namespace {

std::string bytes_of(const net::Packet& p) {
  return std::string(reinterpret_cast<const char*>(p.data()), p.size());
}

std::string rest_of(net::Packet& p) {
  std::ostringstream out;
  out << p.rdbuf();
  return out.str();
}

TEST(Packet, WritingGrowsTheBlockGeometricallyAndCountsOnlyWrittenBytes) {
  net::Packet p;
  const std::string text(3000, 'x');
  p << text << std::flush;
  auto& buffer = *static_cast<net::PacketStreamBuffer*>(p.rdbuf());
  EXPECT_EQ(p.size(), 3000u);
  EXPECT_EQ(buffer.capacity(), 4096u);  // 1024, 2048, 4096
  EXPECT_EQ(bytes_of(p), text);

  // 1 MiB in small writes: a doubling block needs a dozen reallocations,
  // where 1024-byte steps would need a thousand copies of a growing block.
  net::Packet big;
  for (int i = 0; i < 1024; ++i) big << std::string(1024, static_cast<char>('a' + i % 26));
  big.flush();
  EXPECT_EQ(big.size(), 1024u * 1024u);
  EXPECT_EQ(static_cast<net::PacketStreamBuffer*>(big.rdbuf())->capacity(), 1024u * 1024u);
  EXPECT_EQ(big.data()[1024 * 1023], 'a' + 1023 % 26);
}

TEST(Packet, ReservedRoomIsAllocatedOnceAndKeepsWhatWasWritten) {
  net::Packet p;
  p << "head";
  p.reserve(300 * 1024);
  auto& buffer = *static_cast<net::PacketStreamBuffer*>(p.rdbuf());
  EXPECT_EQ(buffer.capacity(), 300u * 1024u);
  const std::string body(300 * 1024 - 4, 'b');
  p << body << std::flush;
  EXPECT_EQ(buffer.capacity(), 300u * 1024u);
  EXPECT_EQ(bytes_of(p), "head" + body);
  p.reserve(16);  // less than there is: nothing changes
  p << "!" << std::flush;
  EXPECT_EQ(bytes_of(p), "head" + body + "!");
}

TEST(Packet, FlushInTheMiddleOfWritingLeavesNoHole) {
  net::Packet p;
  p << "head" << std::flush;
  p << "tail" << std::flush;
  net::write_uint32_be(p, 258);
  p.flush();
  EXPECT_EQ(bytes_of(p), std::string("headtail\0\0\x01\x02", 12));
}

TEST(Packet, ReadingHandsOutTheWholePacketThenEnds) {
  net::Packet p(100);
  for (int i = 0; i < 100; ++i) p.data()[i] = static_cast<vimo::Byte>(i);
  char first[60];
  p.read(first, 60);
  EXPECT_EQ(first[59], 59);
  char rest[60];
  p.read(rest, 60);
  EXPECT_EQ(p.gcount(), 40);
  EXPECT_TRUE(p.eof());
  EXPECT_EQ(rest[39], 99);
}

TEST(Packet, EmptyPacketsReadAsEndOfData) {
  net::Packet received(0);
  EXPECT_EQ(received.data(), nullptr);
  EXPECT_EQ(received.get(), std::char_traits<char>::eof());
  net::Packet fresh;
  EXPECT_EQ(rest_of(fresh), "");
}

TEST(Packet, MoveKeepsTheReadPositionAndEmptiesTheSource) {
  net::Packet p(11);
  std::memcpy(p.data(), "\0\0\0\x07payload", 11);
  net::Packet source;
  net::write_uint32_be(source, 7);
  source << "payload";  // not flushed: the move commits it
  EXPECT_EQ(net::read_uint32_be(p), 7u);
  net::Packet moved(std::move(p));
  EXPECT_EQ(p.size(), 0u);
  EXPECT_EQ(p.data(), nullptr);
  EXPECT_EQ(rest_of(moved), "payload");

  net::Packet taken(std::move(source));
  EXPECT_EQ(taken.size(), 11u);
  EXPECT_EQ(net::read_uint32_be(taken), 7u);
  EXPECT_EQ(rest_of(taken), "payload");
  // The emptied source is a fresh packet again.
  source << "again" << std::flush;
  EXPECT_EQ(bytes_of(source), "again");
}

TEST(Packet, MixingDirectionsIsAProgramError) {
  net::Packet received(4);
  EXPECT_THROW(received << "x" << std::flush, vimo::AssertError);
  net::Packet written;
  written << "abc" << std::flush;
  EXPECT_THROW(written.get(), vimo::AssertError);
}

TEST(Packet, PrintShowsTheBytes) {
  net::Packet p;
  p << "AB" << std::flush;
  EXPECT_EQ(p.stringify(), "Packet(2 bytes: 4142)");
}

// A dropped large block comes back for the next packet of about its size
// (its bytes as they were left: a received packet is filled before it is
// read), never for a far smaller one.
TEST(Packet, DroppedLargeBlocksComeBackForPacketsOfAboutTheirSize) {
  // A size no other test keeps a block of.
  const std::size_t size = (3u << 20) + 4321;
  const vimo::Byte* first = nullptr;
  {
    net::Packet p(size);
    std::memset(p.data(), 'k', size);
    first = p.data();
  }
  {
    net::Packet again(size - 100);
    EXPECT_EQ(again.data(), first);
    EXPECT_EQ(again.size(), size - 100);
    EXPECT_EQ(again.data()[size - 101], 'k');
    // Kept blocks are the allocator's own: a packet taking it over frees it
    // as usual.
    net::Packet taker;
    taker.take(std::move(again));
    EXPECT_EQ(taker.data(), first);
  }
  net::Packet smaller(size / 2);
  EXPECT_NE(smaller.data(), first);
}

// Blocks of a transfer that ended fill the cache; the next transfer's
// blocks, of another size, still come back (the oldest kept ones go).
TEST(Packet, ANewlyDroppedBlockIsKeptWhenOldOnesFillTheCache) {
  const std::size_t old_size = (1u << 20) + 777;
  std::vector<net::Packet> ended;
  for (std::size_t kept = 0; kept <= net::limits::kept_block_bytes; kept += old_size)
    ended.emplace_back(old_size);
  ended.clear();

  const std::size_t size = (2u << 20) + 1234;
  const vimo::Byte* first = nullptr;
  {
    net::Packet p(size);
    std::memset(p.data(), 'n', size);
    first = p.data();
  }
  // Its bytes as they were left: the allocator did not have it in between.
  net::Packet again(size);
  EXPECT_EQ(again.data(), first);
  EXPECT_EQ(again.data()[0], 'n');
  EXPECT_EQ(again.data()[size - 1], 'n');
}

// Under a small address-space limit, a packet that cannot grow raises
// std::bad_alloc and keeps what it had.
TEST(PacketDeathTest, FailedGrowthRaisesBadAllocAndKeepsThePacket) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves the address space itself";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        net::Packet p;
        const std::string chunk(1 << 20, 'z');
        p << chunk << std::flush;
        const std::size_t before_limit = p.size();
        limit.rlim_cur = 512ull << 20;
        setrlimit(RLIMIT_AS, &limit);
        std::size_t committed = 0;
        try {
          for (;;) {
            p << chunk;
            committed = p.size();
          }
        } catch (const std::bad_alloc&) {
          p.clear();
          const bool intact =
              p.size() >= before_limit && p.data()[0] == 'z' && p.data()[p.size() - 1] == 'z';
          std::_Exit(intact && committed <= p.size() ? 0 : 2);
        }
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
