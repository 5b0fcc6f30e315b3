#include "net/framing/framed_stream.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/digest.hh"
#include "net/framing/big_endian.hh"
#include "net/framing/channel.hh"
#include "net/framing/frame_error.hh"
#include "net/limits.hh"
#include "net/tests/loopback.hh"
#include "sched/core/thread.hh"
#include "sched/io/tcp_socket.hh"
#include "sched/net/errors.hh"
#include "sched/sync/barrier.hh"
#include "sched/tests/helpers.hh"
#include "vimo/bytes/hex.hh"
#include "vimo/tests/load.hh"

namespace {

using net_test::packet_of;
using net_test::text_of;
using sched::testing::run_coroutine;

std::string sha1(const std::string& bytes) {
  return crypto::hash(crypto::BytesView(bytes), crypto::DigestAlgorithm::sha1).string();
}

std::string be(std::uint32_t n) {
  std::ostringstream out;
  net::write_uint32_be(out, n);
  return out.str();
}

// The frame of `payload` as the wire has it, built by hand.
std::string frame(const std::string& payload) {
  const std::string digest = sha1(payload);
  return be(static_cast<std::uint32_t>(digest.size())) + digest +
         be(static_cast<std::uint32_t>(payload.size())) + payload;
}

TEST(BigEndian, NumbersAreMostSignificantFirst) {
  const struct {
    std::uint32_t value;
    const char* hex;
  } rows[] = {{0, "00000000"},
              {258, "00000102"},
              {0xFFFFFFFF, "ffffffff"},
              {static_cast<std::uint32_t>(-1), "ffffffff"},
              {0x01020304, "01020304"}};
  for (const auto& row : rows) {
    const std::string bytes = be(row.value);
    EXPECT_EQ(vimo::hex::encode(bytes), row.hex);
    std::istringstream in(bytes);
    EXPECT_EQ(net::read_uint32_be(in), row.value);
    EXPECT_TRUE(in.good());
  }
}

TEST(BigEndian, ShortOrFailedStreamsAreErrorsNotAssertions) {
  std::istringstream three(std::string("\x01\x02\x03", 3));
  EXPECT_THROW(net::read_uint32_be(three), net::ShortRead);
  EXPECT_TRUE(three.good());  // the state is reset on the way out
  std::istringstream failed("abcd");
  failed.setstate(std::ios::failbit);
  EXPECT_THROW(net::read_uint32_be(failed), vimo::Exception);
  std::ostringstream bad;
  bad.setstate(std::ios::badbit);
  EXPECT_THROW(net::write_uint32_be(bad, 1), vimo::Exception);
}

TEST(FramedStream, FramesAreDigestLengthDigestLengthPayload) {
  run_coroutine([] {
    const std::string payloads[] = {"", "x", std::string(258, 'q')};
    for (const auto& payload : payloads) {
      std::stringstream wire;
      net::FramedStream frames(wire);
      net::Packet p = packet_of(payload);
      frames.write(p);
      EXPECT_EQ(wire.str(), frame(payload));
      EXPECT_EQ(wire.str().size(), 28u + payload.size());  // 4 + 20 + 4 + N
      net::Packet back = frames.read();
      EXPECT_EQ(text_of(back), payload);
    }
    EXPECT_EQ(vimo::hex::encode(frame(std::string(258, 'q')).substr(24, 4)), "00000102");
  });
}

TEST(FramedStream, DamagedFramesRaiseDigestErrorsAndTheNextFrameStillReads) {
  run_coroutine([] {
    std::string payload_altered = frame("hello");
    payload_altered.back() ^= 1;
    std::string digest_altered = frame("hello");
    digest_altered[4] ^= 1;
    // A 16-byte digest (MD5's size) where 20 are expected.
    const std::string md5 =
        crypto::hash(crypto::BytesView(std::string("hello")), crypto::DigestAlgorithm::md5)
            .string();
    const std::string short_digest = be(16) + md5 + be(5) + "hello";
    // No digest at all, to a reader that checks every frame.
    const std::string bare = be(0) + be(5) + "hello";
    for (const auto& damaged : {payload_altered, digest_altered, short_digest, bare}) {
      std::stringstream wire(damaged + frame("next"));
      net::FramedStream frames(wire);
      EXPECT_THROW(frames.read(), net::FrameDigestError);
      EXPECT_EQ(text_of(frames.read()), "next");
    }
  });
}

TEST(FramedStream, ADigestTakenAheadIsSentOnlyAfterItsOwnHead) {
  // The digest taken ahead is replaced by a forged one: the wire shows
  // whether the writer took it or digested the frame itself.
  const std::string forged = sha1("forged");
  const struct {
    const char* taken_after;
    const char* sent_after;
    bool taken;
  } rows[] = {{"abcd", "abcd", true},
              {"", "", true},
              {"abcd", "abce", false},
              {"abcd", "", false},
              {"", "abcd", false}};
  for (const auto& row : rows) {
    run_coroutine([&] {
      // Large enough for the writer to digest it on the pool otherwise.
      const std::string payload(net::limits::pool_digest_bytes + 3, 'b');
      net::FrameHead taken;
      taken.size = std::strlen(row.taken_after);
      std::memcpy(taken.bytes, row.taken_after, taken.size);
      net::Packet p = packet_of(payload);
      net::digest_ahead(taken, p);
      ASSERT_TRUE(p.digest_ahead);
      std::memcpy(p.digest_ahead->digest.bytes, forged.data(), forged.size());
      std::stringstream wire;
      net::FramedStream frames(wire);
      const std::string head = row.sent_after;
      frames.send_after(reinterpret_cast<const vimo::Byte*>(head.data()), head.size(), p);
      const std::string whole = head + payload;
      EXPECT_EQ(wire.str(), row.taken ? be(20) + forged + be(whole.size()) + whole : frame(whole))
          << row.taken_after << " / " << row.sent_after;
      EXPECT_FALSE(p.digest_ahead);
    });
  }
}

// A frame sent without a digest reaches a taker that asked for unchecked
// packets as such, small or large, and fails every check made of it.
TEST(FramedStream, AFrameWithoutADigestGoesOnlyToATakerThatChecksItsBytes) {
  for (const std::size_t size : {std::size_t{5}, net::limits::pool_digest_bytes * 2}) {
    SCOPED_TRACE(size);
    run_coroutine([size] {
      const std::string payload(size, 'd');
      const net::FrameHead head = net::channel_head(3);
      net::Packet p = packet_of(payload);
      net::leave_undigested(head, p);
      std::stringstream wire;
      net::FramedStream frames(wire);
      frames.send_after(head.bytes, head.size, p);
      const std::string whole = std::string(head.bytes, head.bytes + head.size) + payload;
      EXPECT_EQ(wire.str(), be(0) + be(static_cast<std::uint32_t>(whole.size())) + whole);
      // After another head the writer digests the frame as usual.
      net::Packet q = packet_of(payload);
      net::leave_undigested(head, q);
      frames.send(q);
      EXPECT_EQ(wire.str().substr(8 + whole.size()), frame(payload));

      ASSERT_TRUE(frames.defer_checks());
      net::Packet bare = frames.read();
      EXPECT_TRUE(net::came_bare(bare));
      EXPECT_EQ(text_of(bare).substr(head.size), payload);
      EXPECT_FALSE(net::digest_holds(bare));
      EXPECT_THROW(net::check_digest(bare), net::FrameDigestError);
      net::Packet digested = frames.read();
      EXPECT_FALSE(net::came_bare(digested));
      EXPECT_NO_THROW(net::check_digest(digested));
    });
  }
}

TEST(FramedStream, ADigestTakenAheadMatchesTheFrameItsWriterWouldMake) {
  run_coroutine([] {
    const std::string payload(net::limits::pool_digest_bytes * 2, 'c');
    const net::FrameHead head = net::channel_head(-7);
    net::Packet p = packet_of(payload);
    net::digest_ahead(head, p);
    net::Packet moved(std::move(p));
    net::Packet taken;
    taken.take(std::move(moved));
    ASSERT_TRUE(taken.digest_ahead);
    std::stringstream wire;
    net::FramedStream frames(wire);
    frames.send_after(head.bytes, head.size, taken);
    EXPECT_EQ(wire.str(), frame(std::string("\xff\xff\xff\xf9", 4) + payload));
    EXPECT_EQ(text_of(frames.read()).substr(4), payload);
  });
}

TEST(FramedStream, AnnouncementsPastTheLimitsAreRefusedBeforeAllocation) {
  run_coroutine([] {
    const std::string cases[] = {
        be(0xFFFFFFFF),  // digest length
        be(net::limits::frame_digest_max + 1),
        be(20) + std::string(20, 'd') + be(0xFFFFFFFF),  // payload length
        be(20) + std::string(20, 'd') + be(net::limits::frame_payload_max + 1),
    };
    for (const auto& wire_bytes : cases) {
      std::stringstream wire(wire_bytes);
      net::FramedStream frames(wire);
      EXPECT_THROW(frames.read(), net::ProtocolError) << vimo::hex::encode(wire_bytes);
    }
    // The sender refuses to frame what a receiver would refuse.
    std::stringstream wire;
    net::FramedStream frames(wire);
    net::Packet big(net::limits::frame_payload_max + 1);
    EXPECT_THROW(frames.send(big), net::FrameError);
    EXPECT_EQ(wire.str(), "");
  });
}

TEST(FramedStream, StreamEndingInsideAFrameIsAShortRead) {
  run_coroutine([] {
    const std::string whole = frame("payload");
    for (std::size_t cut : {std::size_t{2}, std::size_t{10}, std::size_t{26}, whole.size() - 1}) {
      std::stringstream wire(whole.substr(0, cut));
      net::FramedStream frames(wire);
      EXPECT_THROW(frames.read(), net::ShortRead) << cut;
    }
  });
}

TEST(FramedStream, ConcurrentWritersOverASocketProduceWholeFrames) {
  run_coroutine([] {
    auto [a, b] = net_test::tcp_pair();
    net::FramedStream out(*a);
    net::FramedStream in(*b);
    constexpr int per_writer = 20;
    auto writer = [&out](char c) {
      return [&out, c] {
        for (int i = 0; i < per_writer; ++i) {
          net::Packet p = packet_of(std::string(100000, c));
          out.write(p);
        }
      };
    };
    sched::Thread one("one", writer('1'));
    sched::Thread two("two", writer('2'));
    int counts[2] = {0, 0};
    for (int i = 0; i < 2 * per_writer; ++i) {
      const std::string got = text_of(in.read());
      ASSERT_EQ(got.size(), 100000u);
      ASSERT_EQ(got.find_first_not_of(got[0]), std::string::npos);
      ++counts[got[0] - '1'];
    }
    sched::wait(one);
    sched::wait(two);
    EXPECT_EQ(counts[0], per_writer);
    EXPECT_EQ(counts[1], per_writer);
    // The peer going away surfaces as the network error, not a short read.
    a.reset();
    EXPECT_THROW(in.read(), net::ConnectionClosed);
    EXPECT_THROW(in.read(), net::ConnectionClosed);  // and again for the next reader
  });
}

// Large frames leave from the pool, small ones from the coroutine's own
// thread: writers of both kinds at once still make whole frames in the
// order each writer sent them, across full send buffers.
TEST(FramedStream, LargeFramesWrittenFromThePoolComeWholeBesideSmallOnes) {
  run_coroutine([] {
    auto [a, b] = net_test::tcp_pair();
    net::FramedStream out(*a);
    net::FramedStream in(*b);
    const struct {
      char fill;
      std::size_t size;
    } writers[] = {{'L', 3 * 1024 * 1024 + 7}, {'M', net::limits::pool_write_bytes}, {'s', 3000}};
    constexpr int per_writer = 8;
    std::vector<std::unique_ptr<sched::Thread>> threads;
    for (const auto& w : writers)
      threads.push_back(std::make_unique<sched::Thread>("writer", [&out, w] {
        for (int i = 0; i < per_writer; ++i) {
          std::string bytes(w.size, w.fill);
          bytes[0] = static_cast<char>('0' + i);
          net::Packet p = packet_of(bytes);
          out.write(p);
          // The packet is the writer's again, as it was.
          EXPECT_EQ(p.size(), w.size);
          EXPECT_EQ(p.data()[w.size - 1], w.fill);
        }
      }));
    std::map<char, int> next;
    for (int i = 0; i < per_writer * 3; ++i) {
      const std::string got = text_of(in.read());
      ASSERT_GT(got.size(), 1u);
      const char fill = got[1];
      const auto writer = std::find_if(std::begin(writers), std::end(writers),
                                       [fill](const auto& w) { return w.fill == fill; });
      ASSERT_NE(writer, std::end(writers));
      EXPECT_EQ(got.size(), writer->size);
      EXPECT_EQ(got.find_first_not_of(fill, 1), std::string::npos);
      EXPECT_EQ(got[0], '0' + next[fill]++);
    }
    for (auto& t : threads) sched::wait(*t);
  });
}

// A large frame waits on the pool while the peer reads nothing. Aborting
// the socket ends the write at once with the connection's error; a writer
// terminated meanwhile leaves the connection shut for writing, so the peer
// meets its end inside the frame and never the rest of it, and later
// writes fail.
TEST(FramedStream, APoolWriteToAPeerThatStopsReadingEndsWithTheSocket) {
  for (const bool terminate : {false, true}) {
    run_coroutine([terminate] {
      auto [a, b] = net_test::tcp_pair();
      net::FramedStream out(*a);
      net::FramedStream in(*b);
      bool raised = false;
      sched::Barrier writing("writing");
      sched::Thread writer("writer", [&] {
        // Larger than what both sides' buffers hold.
        net::Packet p(net::limits::frame_payload_max);
        std::memset(p.data(), 'w', p.size());
        writing.open();
        try {
          out.write(p);
        } catch (const net::ConnectionClosed&) {
          raised = true;
        } catch (const net::SocketNotOpen&) {
          // A loaded machine ran the abort before the write began.
          raised = true;
        }
      });
      writing.wait();
      // The pool's job has begun the write once the peer holds bytes of it
      // (a writer terminated before would leave nothing to shut).
      auto& peer = dynamic_cast<sched::TCPSocket&>(*b).layer();
      const auto give_up = sched::Clock::now() + vimo::testing::stretched(std::chrono::seconds(30));
      while (peer.available() == 0 && sched::Clock::now() < give_up)
        sched::sleep(std::chrono::milliseconds(5));
      if (peer.available() == 0) {
        ADD_FAILURE() << "the pool write never began";
        a->abort();
        sched::wait(writer);
        return;
      }
      if (terminate)
        writer.terminate_now();
      else
        a->abort();
      sched::wait(writer);
      EXPECT_EQ(raised, !terminate);
      // The frame ends where the connection does.
      EXPECT_THROW(in.read(), net::ConnectionClosed);
      if (terminate) {
        net::Packet more = packet_of(std::string(1024 * 1024, 'x'));
        EXPECT_THROW(out.write(more), net::ConnectionClosed);
      }
    });
  }
}

TEST(FramedStream, ABegunFrameThatStopsIsCutOffAtTheIdleLimit) {
  // Far above the pause of the row that pauses less than it, so that a busy
  // machine's late wake-up does not make that pause one past the limit.
  const auto limit = std::chrono::milliseconds(500);
  const std::string whole = frame(std::string(1000, 'p'));
  const struct {
    const char* what;
    std::string first, later;  // `later` follows after twice the limit
    bool cut;
  } rows[] = {
      {"stops inside the digest length", whole.substr(0, 2), "", true},
      {"stops after the digest", whole.substr(0, 24), "", true},
      {"announces a payload and sends half", whole.substr(0, 28 + 500), "", true},
      {"quiet between frames, then a whole frame", "", whole, false},
      {"pauses less than the limit inside a frame", whole.substr(0, 100), whole.substr(100), false},
  };
  for (const auto& row : rows) {
    run_coroutine([&] {
      auto [writer, reader] = net_test::tcp_pair();
      net::FramedStream frames(*reader, limit);
      sched::Barrier read("read");
      sched::Thread peer("peer", [&, &writer = writer] {
        *writer << row.first << std::flush;
        sched::sleep(row.first.empty() ? 2 * limit : limit / 10);
        if (!row.later.empty()) *writer << row.later << std::flush;
        read.wait();  // the connection stays open until the reader is done
      });
      const auto start = std::chrono::steady_clock::now();
      if (row.cut) {
        EXPECT_THROW(frames.read(), net::TimeoutError) << row.what;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_GE(elapsed, limit) << row.what;
        EXPECT_LT(elapsed, limit + std::chrono::seconds(2)) << row.what;
      } else {
        net::Packet packet = frames.read();
        EXPECT_EQ(packet.size(), 1000u) << row.what;
      }
      // The limit covers only the frame: the socket is as it was.
      EXPECT_FALSE(reader->stream_read_timeout()) << row.what;
      read.open();
      sched::wait(peer);
    });
  }
}

}  // namespace
