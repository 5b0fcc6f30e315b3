#include "net/peer_server.hh"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "crypto/key_pair.hh"
#include "net/channel.hh"
#include "net/framed_stream.hh"
#include "net/peer_error.hh"
#include "net/tests/loopback.hh"
#include "sched/net/errors.hh"
#include "sched/tcp_socket.hh"
#include "sched/tests/helpers.hh"
#include "sched/thread.hh"
#include "sched/wait.hh"
#include "vimo/serialization/binary/binary_writer.hh"

namespace {

using net_test::packet_of;
using net_test::rest_of;
using sched::testing::run_coroutine;

// Keys are made once: two authorities and three devices.
struct Keys {
  crypto::Identity authority{crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024)};
  crypto::Identity stranger{crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024)};
  crypto::KeyPair device = crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024);
  crypto::KeyRecord alpha{"alpha@example.com", "laptop", device.public_key(), authority};
  crypto::KeyRecord beta{"beta@example.com", "phone", device.public_key(), authority};
  crypto::KeyRecord gamma{"gamma@example.com", "tablet", device.public_key(), authority};
  crypto::KeyRecord forged{"gamma@example.com", "tablet", device.public_key(), stranger};
};

const Keys& keys() {
  static const Keys made;
  return made;
}

// A limit short enough that the silent-peer test ends quickly.
constexpr sched::Duration short_limit = std::chrono::milliseconds(300);

std::string raw_form(const crypto::KeyRecord& record) {
  std::ostringstream out;
  vimo::serialization::BinaryWriter writer(out);
  writer.write_object(record);
  return out.str();
}

// Connects `from` to `to` while `to` accepts; both ends of the result.
std::pair<std::unique_ptr<net::PeerConnection>, std::unique_ptr<net::PeerConnection>> meet(
    net::PeerServer& from, net::PeerServer& to) {
  std::unique_ptr<net::PeerConnection> accepted;
  sched::Thread taker("take", [&] { accepted = to.accept(); });
  auto connected = from.connect("127.0.0.1", to.port());
  sched::wait(taker);
  return {std::move(connected), std::move(accepted)};
}

// What a channel packet holds after its channel number.

// Reads until the other end closes; what came.
std::string drain(net::Socket& socket) {
  std::string got;
  try {
    for (;;) got += socket.read_some(64 * 1024, {}).string();
  } catch (const net::ConnectionClosed&) {
  }
  return got;
}

TEST(PeerServer, HandshakeBothWaysThenPacketsOverChannels) {
  run_coroutine([] {
    net::PeerServer a(keys().authority, keys().alpha, "a");
    net::PeerServer b(keys().authority, keys().beta, "b");
    EXPECT_NE(a.port(), 0);
    for (int round = 0; round < 2; ++round) {
      auto pair = round == 0 ? meet(a, b) : meet(b, a);
      auto& [outgoing, incoming] = pair;
      net::PeerServer& from = round == 0 ? a : b;
      net::PeerServer& to = round == 0 ? b : a;
      EXPECT_TRUE(outgoing->peer() == to.own_record());
      EXPECT_TRUE(incoming->peer() == from.own_record());
      EXPECT_EQ(from.connected().at(to.own_record()), outgoing.get());
      EXPECT_EQ(to.connected().at(from.own_record()), incoming.get());
      EXPECT_FALSE(to.ready().opened());
      EXPECT_TRUE(a.pending().empty() && b.pending().empty());

      // The connection carries frames and channels as it is.
      net::FramedStream left_frames(outgoing->stream()), right_frames(incoming->stream());
      std::unique_ptr<net::ChannelMux> right;
      sched::Thread elect("elect",
                          [&] { right = std::make_unique<net::ChannelMux>(right_frames); });
      net::ChannelMux left(left_frames);
      sched::wait(elect);
      sched::Thread server("serve", [&] {
        net::Channel channel = right->accept();
        net::Packet request = channel.read();
        net::Packet answer = packet_of("re: " + rest_of(request));
        channel.send(answer);
      });
      net::Channel channel(left);
      net::Packet request = packet_of("hello");
      channel.send(request);
      net::Packet answer = channel.read();
      EXPECT_EQ(rest_of(answer), "re: hello");
      sched::wait(server);
    }
    // Destroyed connections leave the registries; the next round reconnected.
    EXPECT_TRUE(a.connected().empty());
    EXPECT_TRUE(b.connected().empty());
  });
}

TEST(PeerServer, AcceptedConnectionsComeOutInArrivalOrder) {
  run_coroutine([] {
    net::PeerServer a(keys().authority, keys().alpha, "a");
    net::PeerServer b(keys().authority, keys().beta, "b");
    net::PeerServer c(keys().authority, keys().gamma, "c");
    auto first = a.connect("127.0.0.1", b.port());
    auto second = c.connect("127.0.0.1", b.port());
    // The dialling side may finish its handshake before the accepting one.
    while (b.queued() < 2) sched::yield();
    EXPECT_EQ(b.queued(), 2u);
    auto taken_first = b.accept();
    EXPECT_TRUE(b.ready().opened());
    auto taken_second = b.accept();
    EXPECT_FALSE(b.ready().opened());
    EXPECT_TRUE(taken_first->peer() == keys().alpha);
    EXPECT_TRUE(taken_second->peer() == keys().gamma);

    // A second connection of a connected pair: both ends refuse.
    EXPECT_THROW(a.connect("127.0.0.1", b.port()), net::AlreadyConnected);
    EXPECT_EQ(b.queued(), 0u);
    EXPECT_EQ(b.connected().size(), 2u);
  });
}

TEST(PeerServer, RefusedRecordsEndOnlyTheirHandshake) {
  const struct {
    const char* what;
    const crypto::KeyRecord* record;
    std::optional<std::string> expected;
  } rows[] = {
      {"signed by another authority", &keys().forged, std::nullopt},
      {"not the peer asked for", &keys().gamma, std::string("carol@example.com")},
      {"this device's own record", &keys().beta, std::nullopt},
  };
  for (const auto& row : rows) {
    run_coroutine([&] {
      net::PeerServer b(keys().authority, keys().beta, "b");
      net::PeerServer c(keys().authority, *row.record, "c");
      if (row.expected) {
        // The caller refuses the listening side's record.
        net::PeerServer d(keys().authority, keys().alpha, "d");
        EXPECT_THROW(c.connect("127.0.0.1", d.port(), row.expected), net::InvalidPeer) << row.what;
        // The correct name passes.
        auto named = c.connect("127.0.0.1", d.port(), std::string("alpha@example.com"));
        EXPECT_TRUE(named->peer() == keys().alpha);
        auto taken = d.accept();
        return;
      }
      if (row.record == &keys().beta)
        EXPECT_THROW(c.connect("127.0.0.1", b.port()), net::PeerHandshakeError) << row.what;
      else
        EXPECT_THROW(c.connect("127.0.0.1", b.port()), net::InvalidPeer) << row.what;
      EXPECT_TRUE(b.connected().empty()) << row.what;
      EXPECT_EQ(b.queued(), 0u) << row.what;
      // The next peer is served as usual.
      net::PeerServer a(keys().authority, keys().alpha, "a");
      auto pair = meet(a, b);
      EXPECT_TRUE(pair.second->peer() == keys().alpha) << row.what;
    });
  }
}

TEST(PeerServer, BrokenSilentAndVanishingPeersDoNotStopTheServer) {
  run_coroutine([] {
    net::PeerServer b(keys().authority, keys().beta, "b", short_limit);
    const std::string record = raw_form(keys().alpha);
    const std::string huge_text = std::string("\0\0\0", 3) + std::string("\0\0\xff\xff\xff\x7f", 6);
    const std::string peers[] = {
        "",                                              // silent: the time limit ends it
        std::string(1, '\0'),                            // silent after its first byte
        std::string(1, '\0') + "garbage, not a record",  // a bad version tag
        huge_text,                                       // a text far above the record limit
        std::string(1, '\0') + record.substr(0, record.size() / 2),  // closes inside the record
        std::string(1, '\0') + record + "\x03",                      // closes inside the verdict
    };
    for (const auto& bytes : peers) {
      sched::TCPSocket raw("127.0.0.1", b.port());
      raw << bytes << std::flush;
      if (bytes.size() < 2) {
        // Nothing more is sent; the server gives up and closes.
        const std::string got = drain(raw);
        EXPECT_EQ(got.substr(0, 1), std::string(1, '\0'));
      } else {
        raw.abort();
      }
    }
    net::PeerServer a(keys().authority, keys().alpha, "a");
    auto pair = meet(a, b);
    EXPECT_TRUE(pair.second->peer() == keys().alpha);
    EXPECT_EQ(b.connected().size(), 1u);
  });
}

TEST(PeerServer, PeerThatMisbehavesMidHandshakeFailsTheConnect) {
  run_coroutine([] {
    net::PeerServer a(keys().authority, keys().alpha, "a");
    const std::string record = raw_form(keys().beta);
    const struct {
      const char* what;
      std::string answer;
      const char* message_part;
    } rows[] = {
        {"closes after the first byte", std::string(1, '\0'), "closed"},
        {"closes inside its record", std::string(1, '\0') + record.substr(0, 10), "closed"},
        {"answers an unknown verdict", std::string(1, '\0') + record + std::string("\x03\0", 2),
         "verdict 3"},
    };
    for (const auto& row : rows) {
      net::TcpServer fake(true);
      fake.listen(0);
      sched::Thread peer("fake peer", [&] {
        auto socket = fake.accept();
        *socket << row.answer << std::flush;
        // A complete exchange lasts until the device hangs up.
        if (row.message_part == std::string("verdict 3")) drain(*socket);
      });
      try {
        a.connect("127.0.0.1", fake.port());
        ADD_FAILURE() << row.what;
      } catch (const net::PeerHandshakeError& error) {
        EXPECT_NE(std::string(error.what()).find(row.message_part), std::string::npos)
            << row.what << ": " << error.what();
      }
      sched::wait(peer);
      EXPECT_TRUE(a.connected().empty()) << row.what;
    }
  });
}

TEST(PeerServer, SimultaneousConnectsKeepExactlyOneConnection) {
  for (int round = 0; round < 4; ++round) {
    run_coroutine([&] {
      net::PeerServer a(keys().authority, keys().alpha, "a");
      net::PeerServer b(keys().authority, keys().beta, "b");
      std::unique_ptr<net::PeerConnection> a_out, b_out;
      int refused = 0;
      auto dial = [&](net::PeerServer& from, net::PeerServer& to,
                      std::unique_ptr<net::PeerConnection>& slot) {
        try {
          slot = from.connect("127.0.0.1", to.port());
        } catch (const net::AlreadyConnected&) {
          ++refused;
        }
      };
      sched::Thread from_a("a dials", [&] { dial(a, b, a_out); });
      sched::Thread from_b("b dials", [&] { dial(b, a, b_out); });
      sched::wait(from_a);
      sched::wait(from_b);
      EXPECT_EQ(refused, 1) << round;
      ASSERT_NE(a_out == nullptr, b_out == nullptr) << round;
      EXPECT_EQ(a.connected().size(), 1u);
      EXPECT_EQ(b.connected().size(), 1u);
      // The survivor waits at the other end, and carries bytes.
      net::PeerServer& acceptor = a_out ? b : a;
      auto& dialled = a_out ? a_out : b_out;
      auto accepted = acceptor.accept();
      EXPECT_EQ(acceptor.queued(), 0u);
      dialled->stream() << "ping" << std::flush;
      std::string got(4, ' ');
      accepted->stream().read(&got[0], 4);
      EXPECT_EQ(got, "ping");
    });
  }
}

}  // namespace
