/*
 * Exercises the channel multiplexer over real loopback connections, from the election between two
 * ends to lost, silent and flooding peers. Blocking calls run inside a coroutine, so a test that
 * needs both ends active starts further coroutines and waits for them before its locals go away. A
 * packet sent on a channel travels as one frame that begins with the channel's number, and the
 * receiving multiplexer uses that number to hand it to a waiting reader, queue it or offer it to
 * accept(). Some tests go beneath the multiplexer to its framed stream, to look at raw bytes or to
 * send malformed ones.
 */
#include "net/framing/channel.hh"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/framing/big_endian.hh"
#include "net/framing/frame_error.hh"
#include "net/framing/framed_stream.hh"
#include "net/limits.hh"
#include "net/tests/loopback.hh"
#include "sched/core/thread.hh"
#include "sched/net/errors.hh"
#include "sched/sync/signal.hh"
#include "sched/tests/helpers.hh"
#include "vimo/bytes/hex.hh"

namespace {

using net_test::packet_of;
using net_test::rest_of;
using net_test::text_of;
using sched::testing::run_coroutine;

// Two multiplexers over one loopback connection, built at the same time.
struct Pair {
  // Constructing a ChannelMux waits for the peer's part of the election, so neither constructor
  // can finish before the other has begun. One therefore runs in a second coroutine while this one
  // builds the left end. Waiting for that coroutine before returning ensures that `right` is set
  // and that the captured `this` and local limit are no longer in use.
  explicit Pair(std::uint64_t queued_bytes_max = net::limits::mux_queued_bytes_max) {
    std::tie(left_socket, right_socket) = net_test::tcp_pair();
    left_frames = std::make_unique<net::FramedStream>(*left_socket);
    right_frames = std::make_unique<net::FramedStream>(*right_socket);
    sched::Thread other("elect", [this, queued_bytes_max] {
      right = std::make_unique<net::ChannelMux>(*right_frames, queued_bytes_max);
    });
    left = std::make_unique<net::ChannelMux>(*left_frames, queued_bytes_max);
    sched::wait(other);
  }
  // Which end wins is settled at run time, so tests pick an end by its role instead of assuming
  // that left is the master.
  net::ChannelMux& master() { return left->master() ? *left : *right; }
  net::ChannelMux& slave() { return left->master() ? *right : *left; }

  // Members are destroyed in reverse order of declaration: the multiplexers go before the streams
  // they refer to, and the streams before their sockets. Reordering these lines would leave
  // references to destroyed objects.
  std::unique_ptr<net::Socket> left_socket, right_socket;
  std::unique_ptr<net::FramedStream> left_frames, right_frames;
  std::unique_ptr<net::ChannelMux> left, right;
};

TEST(ChannelMux, ElectionPrefersTheGreaterSignedByte) {
  // The bytes compare as signed numbers. 0xF0 is -16, so 0x05 beats it although it is smaller
  // unsigned; 0x80 is -128 and loses even to 0xFF, which is -1.
  const struct {
    std::uint8_t mine, theirs;
    bool master;
  } rows[] = {{0x05, 0xF0, true}, {0xF0, 0x05, false}, {0x7F, 0x00, true},
              {0x00, 0x80, true}, {0x80, 0xFF, false}, {0x01, 0x02, false}};
  for (const auto& row : rows)
    EXPECT_EQ(net::elected_master(row.mine, row.theirs), row.master)
        << int{row.mine} << " vs " << int{row.theirs};
}

TEST(ChannelMux, OneSideIsMasterAndNumbersGoOppositeWays) {
  run_coroutine([] {
    Pair pair;
    EXPECT_NE(pair.left->master(), pair.right->master());
    net::Channel m1(pair.master());
    net::Channel m2(pair.master());
    net::Channel s1(pair.slave());
    // The master counts up from 1 and the slave down from -1, so both sides can open channels at
    // the same time without agreeing on numbers and still not collide.
    EXPECT_EQ(m1.id(), 1);
    EXPECT_EQ(m2.id(), 2);
    EXPECT_EQ(s1.id(), -1);
    EXPECT_EQ(s1.stringify(), "Channel -1");
  });
}

TEST(ChannelMux, ChannelNumbersTravelBigEndianInFrontOfThePacket) {
  run_coroutine([] {
    Pair pair;
    // Read the slave's raw frames: stop its multiplexer from reading by
    // reading its backend directly.
    net::Channel m1(pair.master());
    net::Packet hello = packet_of("hi");
    m1.write(hello);
    net::FramedStream& slave_frames = pair.left->master() ? *pair.right_frames : *pair.left_frames;
    net::Packet raw = slave_frames.read();
    // The first four bytes are channel number 1, most significant byte first; 68 and 69 are "hi".
    EXPECT_EQ(vimo::hex::encode(text_of(raw)), "000000016869");
    net::Channel s1(pair.slave());
    net::Packet back = packet_of("yo");
    s1.write(back);
    net::FramedStream& master_frames = pair.left->master() ? *pair.left_frames : *pair.right_frames;
    // The slave's first channel is -1, which is ffffffff in 32-bit two's complement; 79 and 6f are
    // "yo".
    EXPECT_EQ(vimo::hex::encode(text_of(master_frames.read())), "ffffffff796f");
  });
}

TEST(ChannelMux, RequestsAndAnswersOnChannelsInAnyOrder) {
  run_coroutine([] {
    Pair pair;
    // The serving side accepts two requests and answers them in reverse.
    sched::Thread server("server", [&] {
      net::Channel first = pair.slave().accept();
      net::Channel second = pair.slave().accept();
      EXPECT_EQ(first.id(), 1);
      net::Packet r1 = first.read();
      net::Packet r2 = second.read();
      // Answering the second request first means the callers get the right text only if answers
      // are routed by channel number and not by order of arrival.
      net::Packet a2 = packet_of("answer to " + rest_of(r2));
      second.write(a2);
      net::Packet a1 = packet_of("answer to " + rest_of(r1));
      first.write(a1);
    });
    std::string answers[2];
    std::vector<std::unique_ptr<sched::Thread>> callers;
    for (int i = 0; i < 2; ++i)
      callers.push_back(std::make_unique<sched::Thread>("caller", [&, i] {
        // Each caller owns its channel for one exchange, and the number is free again once the
        // coroutine's function returns. The index `i` is captured by value because the loop moves
        // on before the coroutine needs it.
        net::Channel channel(pair.master());
        net::Packet request = packet_of("request " + std::to_string(i));
        channel.write(request);
        net::Packet answer = channel.read();
        answers[i] = rest_of(answer);
      }));
    for (auto& caller : callers) sched::wait(*caller);
    sched::wait(server);
    EXPECT_EQ(answers[0], "answer to request 0");
    EXPECT_EQ(answers[1], "answer to request 1");
    // A destroyed channel's number opens a fresh incoming channel later.
    {
      // The explicit 1 reuses the number of an earlier channel instead of taking the next one.
      // Both ends' objects for it went away with their coroutines, so the slave meets the packet
      // as one for an unknown channel and accept() returns it.
      net::Channel again(pair.master(), 1);
      net::Packet p = packet_of("reopened");
      again.write(p);
    }
    net::Channel reopened = pair.slave().accept();
    EXPECT_EQ(reopened.id(), 1);
    net::Packet p = reopened.read();
    EXPECT_EQ(rest_of(p), "reopened");
    // The multiplexers themselves talk on channel 0.
    net::Packet zero = packet_of("default");
    pair.master().write(zero);
    net::Packet got = pair.slave().read();
    EXPECT_EQ(rest_of(got), "default");
  });
}

TEST(ChannelMux, APacketWakesOnlyTheCoroutineItIsFor) {
  run_coroutine([] {
    Pair pair;
    net::ChannelMux& mux = pair.master();
    std::vector<std::unique_ptr<net::Channel>> channels;
    for (int i = 0; i < 4; ++i) channels.push_back(std::make_unique<net::Channel>(mux));
    std::vector<std::string> got(4);
    std::vector<std::unique_ptr<sched::Thread>> readers;
    for (int i = 0; i < 4; ++i)
      readers.push_back(std::make_unique<sched::Thread>("reader", [&, i] {
        net::Packet p = channels[i]->read();
        got[i] = rest_of(p);
      }));
    // Lets all four readers reach their blocking read before anything is sent; otherwise a packet
    // could already be queued when its reader starts, and no wake-up would be tested.
    sched::testing::let_others_run();
    // Reader 0 reads for everybody; a packet for channel 2 is for reader 2.
    auto peer_send = [&](std::int32_t id, const std::string& text) {
      net::Packet p = packet_of(text);
      pair.slave().send_channel(p, id);
    };
    peer_send(channels[2]->id(), "two");
    sched::testing::let_others_run();
    sched::testing::let_others_run();
    EXPECT_EQ(got[2], "two");
    EXPECT_EQ(got[0], "");
    EXPECT_EQ(got[1], "");
    EXPECT_EQ(got[3], "");
    EXPECT_TRUE(readers[2]->done());
    // Sent in the order 0, 3, 1, unlike the order in which the readers began waiting, so that
    // delivery by queue position would put the wrong text in `got`.
    peer_send(channels[0]->id(), "zero");
    peer_send(channels[3]->id(), "three");
    peer_send(channels[1]->id(), "one");
    for (auto& reader : readers) sched::wait(*reader);
    EXPECT_EQ(got, (std::vector<std::string>{"zero", "one", "two", "three"}));
  });
}

TEST(ChannelMux, LosingTheConnectionFailsEveryWaiterInTurn) {
  run_coroutine([] {
    Pair pair;
    net::ChannelMux& mux = pair.master();
    int failures = 0;
    std::vector<std::unique_ptr<net::Channel>> channels;
    std::vector<std::unique_ptr<sched::Thread>> readers;
    for (int i = 0; i < 3; ++i) channels.push_back(std::make_unique<net::Channel>(mux));
    for (int i = 0; i < 3; ++i)
      readers.push_back(std::make_unique<sched::Thread>("reader", [&, i] {
        try {
          channels[i]->read();
        } catch (const net::ConnectionClosed&) {
          ++failures;
        }
      }));
    sched::Thread acceptor("acceptor", [&] {
      try {
        mux.accept();
      } catch (const net::Error&) {
        ++failures;
      }
    });
    // All three readers and the acceptor have to be waiting before the socket goes, since the test
    // is about waking waiters. Each adds one failure, hence the 4 expected below.
    sched::testing::let_others_run();
    (pair.left->master() ? pair.right_socket : pair.left_socket).reset();
    for (auto& reader : readers) sched::wait(*reader);
    sched::wait(acceptor);
    EXPECT_EQ(failures, 4);
  });
}

// A peer that stops sending: the election and a read wait for it only as
// long as they are told, then give up with net::SilentPeer, leaving the
// stream whole; a peer that keeps sending for other channels keeps a
// waiting read alive however long its own answer takes.
TEST(ChannelMux, AQuietPeerIsGivenUpAfterItsLimitWithTheStreamWhole) {
  run_coroutine([] {
    // The right socket stays open but sends nothing, so the constructor meets silence and not a
    // closed connection.
    auto [left_socket, right_socket] = net_test::tcp_pair();
    net::FramedStream frames(*left_socket);
    EXPECT_THROW(
        net::ChannelMux(frames, net::limits::mux_queued_bytes_max, std::chrono::milliseconds(500)),
        net::SilentPeer);
  });
  run_coroutine([] {
    Pair pair;
    net::ChannelMux& mux = pair.master();
    net::ChannelMux& peer = pair.slave();
    net::Channel call(mux);
    EXPECT_THROW(call.read_quiet(std::chrono::milliseconds(500)), net::SilentPeer);
    // Nothing of a frame was taken: what the peer sends now arrives whole.
    net::Packet answer = packet_of("late");
    peer.send_channel(answer, call.id());
    net::Packet late = call.read();
    EXPECT_EQ(rest_of(late), "late");

    // Other traffic is life: three times the limit passes before the answer.
    // The noise comes four times within the limit, so that a busy machine's
    // late wake-up leaves no quiet as long as the limit.
    net::Channel other(mux);
    sched::Thread chatter("chatter", [&] {
      for (int i = 0; i < 12; ++i) {
        sched::sleep(std::chrono::milliseconds(250));
        net::Packet p = packet_of("noise");
        peer.send_channel(p, other.id());
      }
      net::Packet p = packet_of("answer");
      peer.send_channel(p, call.id());
    });
    // The limit applies to the gap between arrivals, not to the whole wait: twelve pauses of 250
    // ms add up to 3 s, yet no planned gap comes near 1000 ms.
    net::Packet last = call.read_quiet(std::chrono::milliseconds(1000));
    EXPECT_EQ(rest_of(last), "answer");
    sched::wait(chatter);
  });
}

TEST(ChannelMux, PacketsTooShortForANumberAreProtocolErrors) {
  run_coroutine([] {
    Pair pair;
    net::FramedStream& slave_frames = pair.left->master() ? *pair.right_frames : *pair.left_frames;
    // Two bytes cannot hold the four-byte channel number. Written through the framed stream, they
    // still make a well-formed frame, so the error comes from the multiplexer and not from the
    // digest check.
    net::Packet runt = packet_of("ab");
    slave_frames.write(runt);
    EXPECT_THROW(pair.master().accept(), net::ProtocolError);
  });
}

TEST(ChannelMux, BytesQueuedForReadersAreBoundedPerConnection) {
  // Four queued packets take 4 * 1004 = 4016 bytes and fit; a fifth would make 5020 and pass 4096.
  // That is why five unread packets cut the connection and three leave 3012 bytes queued. The
  // forty read as they come total 40160 bytes, which passes only if reading a packet gives its
  // bytes back to the allowance.
  constexpr std::uint64_t bound = 4096;
  constexpr std::size_t size = 1000;  // 1004 bytes queued with the number
  enum Target { new_channels, idle_channel, read_channel };
  const struct {
    const char* what;
    Target target;
    int packets;
    bool cut;
    std::uint64_t left_queued;
  } rows[] = {
      {"channels nobody accepts", new_channels, 5, true, 0},
      {"a channel nobody reads", idle_channel, 5, true, 0},
      {"a channel nobody reads, under the bound", idle_channel, 3, false, 3 * (size + 4)},
      {"a channel read as packets come", read_channel, 40, false, 0},
  };
  for (const auto& row : rows) {
    run_coroutine([&] {
      Pair pair(bound);
      net::ChannelMux& mux = pair.master();
      net::Channel wanted(mux), idle(mux);
      sched::Thread sender("sender", [&] {
        for (int i = 0; i < row.packets; ++i) {
          net::Packet p = packet_of(std::string(size, 'x'));
          // Numbers from -100 downwards belong to no channel open on the master, so each such
          // packet starts another incoming channel that nobody accepts. This shows that the bound
          // covers the connection as a whole and not each channel.
          const std::int32_t id = row.target == new_channels   ? -100 - i
                                  : row.target == idle_channel ? idle.id()
                                                               : wanted.id();
          pair.slave().send_channel(p, id);
        }
        net::Packet end = packet_of("end");
        // Frames arrive in order, so once "end" is read the multiplexer has already dealt with the
        // packets before it, and the queue size can be checked exactly.
        pair.slave().send_channel(end, wanted.id());
      });
      bool cut = false;
      int got = 0;
      try {
        for (;;) {
          // Reading `wanted` is what takes frames off the connection here, including those for
          // other channels, so the bound is passed inside this call and its error surfaces here
          // too.
          net::Packet p = wanted.read();
          if (rest_of(p) == "end") break;
          ++got;
          EXPECT_LE(mux.queued_bytes(), bound) << row.what;
        }
      } catch (const net::ProtocolError& error) {
        cut = true;
        EXPECT_NE(std::string(error.what()).find("4096 bytes"), std::string::npos) << error.what();
      }
      EXPECT_EQ(cut, row.cut) << row.what;
      EXPECT_LE(mux.queued_bytes(), bound) << row.what;
      if (!row.cut) {
        // `got` counts packets addressed to `wanted` before "end", so it stays 0 when they went to
        // the idle channel. Rows that are cut skip these exact checks and are held only to the
        // bound.
        EXPECT_EQ(got, row.target == read_channel ? row.packets : 0) << row.what;
        EXPECT_EQ(mux.queued_bytes(), row.left_queued) << row.what;
      }
      sched::wait(sender);
    });
  }
}

}  // namespace
