#include "net/peer/peer_server.hh"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "crypto/identity/key_pair.hh"
#include "crypto/random.hh"
#include "crypto/raw_form.hh"
#include "net/framing/channel.hh"
#include "net/framing/framed_stream.hh"
#include "net/peer/peer_error.hh"
#include "net/peer/peer_proof.hh"
#include "net/tests/loopback.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/io/tcp_socket.hh"
#include "sched/net/errors.hh"
#include "sched/tests/helpers.hh"
#include "vimo/serialization/binary/errors.hh"
#include "vimo/serialization/binary/streams/binary_reader.hh"
#include "vimo/serialization/binary/streams/binary_writer.hh"
#include "vimo/tests/load.hh"

namespace {

using net_test::packet_of;
using net_test::rest_of;
using sched::testing::run_coroutine;

// Keys are made once: two authorities, the key the devices share and an
// intruder's key.
struct Keys {
  crypto::Identity authority{crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024)};
  crypto::Identity stranger{crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024)};
  crypto::KeyPair device = crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024);
  crypto::KeyPair intruder = crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024);
  crypto::KeyRecord alpha{"alpha@example.com", "laptop", device.public_key(), authority};
  crypto::KeyRecord beta{"beta@example.com", "phone", device.public_key(), authority};
  crypto::KeyRecord gamma{"gamma@example.com", "tablet", device.public_key(), authority};
  crypto::KeyRecord forged{"gamma@example.com", "tablet", device.public_key(), stranger};
};

const Keys& keys() {
  static const Keys made;
  return made;
}

net::PeerServerSettings with_handshake_time(sched::Duration limit) {
  net::PeerServerSettings settings;
  settings.handshake_time = limit;
  return settings;
}

// A device's peer server, holding the devices' key.
struct Device : net::PeerServer {
  Device(const crypto::KeyRecord& own, const std::string& name,
         const net::PeerServerSettings& settings = net::PeerServerSettings())
      : net::PeerServer(keys().authority, own, keys().device.private_key(), name, settings) {}
};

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
    Device a(keys().alpha, "a");
    Device b(keys().beta, "b");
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
      // Both ends send small frames at once: a call's frames that waited
      // for the acknowledgement of the frame before them (which the peer
      // delays) stalled every exchange of calls by tens of milliseconds.
      for (net::PeerConnection* end : {outgoing.get(), incoming.get()}) {
        auto* tcp = dynamic_cast<sched::TCPSocket*>(&end->stream());
        ASSERT_NE(tcp, nullptr);
        boost::asio::ip::tcp::no_delay option;
        tcp->layer().get_option(option);
        EXPECT_TRUE(option.value()) << (end == outgoing.get() ? "connecting" : "accepting");
      }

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
    Device a(keys().alpha, "a");
    Device b(keys().beta, "b");
    Device c(keys().gamma, "c");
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

    // A second connection of a connected pair, made after the first:
    // the first is stale at both ends, and the second takes its place.
    auto again = a.connect("127.0.0.1", b.port());
    auto taken_again = b.accept();
    EXPECT_TRUE(taken_again->peer() == keys().alpha);
    EXPECT_EQ(a.connected().at(keys().beta), again.get());
    EXPECT_EQ(b.connected().at(keys().alpha), taken_again.get());
    EXPECT_EQ(b.connected().size(), 2u);
    EXPECT_EQ(b.queued(), 0u);
  });
}

// Two takers woken by one queued connection: the one that runs second finds
// it taken and waits for the next, instead of reading an empty queue.
TEST(PeerServer, ATakerWokenForAConnectionAnotherTookWaitsForTheNext) {
  run_coroutine([] {
    Device a(keys().alpha, "a");
    Device b(keys().beta, "b");
    Device c(keys().gamma, "c");
    std::vector<std::unique_ptr<net::PeerConnection>> taken;
    sched::Thread first("first taker", [&] { taken.push_back(b.accept()); });
    sched::Thread second("second taker", [&] { taken.push_back(b.accept()); });
    auto dialled = a.connect("127.0.0.1", b.port());
    while (taken.empty()) sched::yield();
    for (int i = 0; i < 10; ++i) sched::yield();
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_FALSE(b.ready().opened());
    auto later = c.connect("127.0.0.1", b.port());
    sched::wait(first);
    sched::wait(second);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_TRUE(taken[0]->peer() == keys().alpha);
    EXPECT_TRUE(taken[1]->peer() == keys().gamma);
  });
}

// Whether `end` is cut off: a read ends in a network error other than its
// time limit (the peer reset or closed it, or its own server aborted it).
bool cut_off(net::PeerConnection& end) {
  auto& socket = dynamic_cast<net::Socket&>(end.stream());
  try {
    socket.read_some(1, vimo::testing::stretched(std::chrono::seconds(10)));
  } catch (const net::TimeoutError&) {
    return false;
  } catch (const net::Error&) {
    return true;
  }
  return false;
}

// Carries a few bytes from `from` to `to`; whether they came.
bool carries(net::PeerConnection& from, net::PeerConnection& to) {
  from.stream() << "ping" << std::flush;
  std::string got(4, ' ');
  to.stream().read(&got[0], 4);
  return to.stream().good() && got == "ping";
}

TEST(PeerServer, ADeviceThatComesBackReplacesItsStaleConnection) {
  // How b holds the connection alpha had before alpha's device started
  // again: taken by b's transfer, or queued with nobody taking it. Either
  // way, and whatever its socket says, the new connection takes its place.
  const struct {
    const char* what;
    bool taken;
    bool far_end_kept;
  } rows[] = {
      {"taken, both ends open (the peer's packets lost)", true, true},
      {"taken, the peer's end gone", true, false},
      {"queued, nobody took it", false, true},
  };
  for (const auto& row : rows) {
    run_coroutine([&] {
      Device b(keys().beta, "b");
      auto before = std::make_unique<Device>(keys().alpha, "alpha before");
      std::unique_ptr<net::PeerConnection> old_far, old_near;
      if (row.taken) {
        auto pair = meet(*before, b);
        old_far = std::move(pair.first);
        old_near = std::move(pair.second);
      } else {
        old_far = before->connect("127.0.0.1", b.port());
        while (b.queued() < 1) sched::yield();
      }
      if (!row.far_end_kept) {
        old_far.reset();
        before.reset();
      }

      Device after(keys().alpha, "alpha after");
      auto fresh = after.connect("127.0.0.1", b.port());
      // The dialler may be done before b has put the stale one aside.
      while (b.handshaking() > 0) sched::yield();
      auto taken = b.accept();
      EXPECT_EQ(b.queued(), 0u) << row.what;
      ASSERT_EQ(b.connected().size(), 1u) << row.what;
      EXPECT_EQ(b.connected().at(keys().alpha), taken.get()) << row.what;
      EXPECT_TRUE(carries(*fresh, *taken)) << row.what;
      EXPECT_TRUE(carries(*taken, *fresh)) << row.what;
      // The stale connection is cut at b, so whoever held it lets it go,
      // and at the far end when that still exists.
      if (old_near) {
        EXPECT_TRUE(cut_off(*old_near)) << row.what;
      }
      if (old_far) {
        EXPECT_TRUE(cut_off(*old_far)) << row.what;
      }
      old_near.reset();
      EXPECT_EQ(b.connected().size(), 1u) << row.what;
    });
  }
}

TEST(PeerServer, AConnectionNobodyTakesIsClosed) {
  run_coroutine([] {
    net::PeerServerSettings settings;
    settings.queue_time = std::chrono::milliseconds(300);
    Device b(keys().beta, "b", settings);
    Device a(keys().alpha, "a");
    auto untaken = a.connect("127.0.0.1", b.port());
    while (b.queued() < 1) sched::yield();
    const auto give_up = sched::Clock::now() + vimo::testing::stretched(std::chrono::seconds(10));
    while ((b.queued() > 0 || !b.connected().empty()) && sched::Clock::now() < give_up)
      sched::sleep(sched::duration_milliseconds(20));
    EXPECT_EQ(b.queued(), 0u);
    EXPECT_TRUE(b.connected().empty());
    EXPECT_FALSE(b.ready().opened());
    // The dialling end learns of it, and dials again.
    EXPECT_TRUE(cut_off(*untaken));
    untaken.reset();
    auto pair = meet(a, b);
    EXPECT_TRUE(carries(*pair.first, *pair.second));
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
      Device b(keys().beta, "b");
      Device c(*row.record, "c");
      if (row.expected) {
        // The caller refuses the listening side's record.
        Device d(keys().alpha, "d");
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
      Device a(keys().alpha, "a");
      auto pair = meet(a, b);
      EXPECT_TRUE(pair.second->peer() == keys().alpha) << row.what;
    });
  }
}

TEST(PeerServer, BrokenSilentAndVanishingPeersDoNotStopTheServer) {
  run_coroutine([] {
    Device b(keys().beta, "b", with_handshake_time(short_limit));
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
    Device a(keys().alpha, "a");
    auto pair = meet(a, b);
    EXPECT_TRUE(pair.second->peer() == keys().alpha);
    EXPECT_EQ(b.connected().size(), 1u);
  });
}

// What a scripted peer sends as its proof.
enum class Proof {
  genuine,
  other_key,
  old_challenge,
  other_own_challenge,
  other_records,
  swapped_challenges,
  empty
};

// One side of the handshake spoken step by step, with the record, proof
// and verdict it is told to send; what the other side sent comes back.
struct ScriptedPeer {
  std::string record_bytes;  // the record's binary form
  std::size_t challenge_size = net::limits::peer_challenge_bytes;
  Proof proof = Proof::genuine;
  std::string verdict = std::string("\x02\0", 2);
  // A challenge of this release (net::make_challenge), or plain random
  // bytes as an older device sends.
  bool sealing = false;

  crypto::KeyRecord record() const {
    crypto::KeyRecord result;
    crypto::read_raw(crypto::BytesView(record_bytes), result);
    return result;
  }

  // Runs the exchange; the other side's verdict bytes (empty when it
  // closed before sending one).
  std::string run(net::Socket& socket) const {
    const char zero = 0;
    socket.write(vimo::ReadOnlyWeakBuffer(&zero, 1));
    socket.read(1, sched::duration_seconds(5));
    const crypto::Bytes challenge =
        sealing ? net::make_challenge() : crypto::random_buffer(challenge_size);
    socket << record_bytes;
    {
      vimo::serialization::BinaryWriter writer(socket);
      writer.write_object(challenge);
    }
    socket.flush();
    crypto::KeyRecord theirs;
    crypto::Bytes their_challenge, their_proof;
    vimo::serialization::BinaryReader reader(socket, 1 << 20);
    reader.read_object(theirs);
    reader.read_object(their_challenge);
    const crypto::KeyRecord mine = record();
    const auto& key = keys().device.private_key();
    crypto::Bytes proof;
    switch (this->proof) {
      case Proof::genuine:
        proof = net::sign_proof(key, their_challenge, challenge, mine, theirs);
        break;
      case Proof::other_key:
        proof = net::sign_proof(keys().intruder.private_key(), their_challenge, challenge, mine,
                                theirs);
        break;
      case Proof::old_challenge:
        proof = net::sign_proof(key, net::make_challenge(), challenge, mine, theirs);
        break;
      case Proof::other_own_challenge:
        proof = net::sign_proof(key, their_challenge, net::make_challenge(), mine, theirs);
        break;
      case Proof::other_records:
        proof = net::sign_proof(key, their_challenge, challenge, mine, keys().gamma);
        break;
      case Proof::swapped_challenges:
        proof = net::sign_proof(key, challenge, their_challenge, mine, theirs);
        break;
      case Proof::empty:
        break;
    }
    {
      vimo::serialization::BinaryWriter writer(socket);
      writer.write_object(proof);
    }
    socket.flush();
    try {
      reader.read_object(their_proof);
      socket << verdict << std::flush;
      std::string got(2, '\0');
      static_cast<std::iostream&>(socket).read(&got[0], 2);
      return socket.gcount() == 2 ? got : std::string();
    } catch (const net::Error&) {
      return std::string();
    } catch (const vimo::serialization::ShortReadError&) {
      return std::string();
    }
  }
};

TEST(PeerServer, RecordsWhoseHolderCannotProveItsKeyAreRefused) {
  const std::string refused("\x01\0", 2), accepted("\x02\0", 2);
  std::string renamed = raw_form(keys().alpha);
  // The second text ("laptop") is not signed: changing it must not make a
  // second peer of the same device.
  renamed.replace(renamed.find("laptop"), 6, "lapdog");
  const struct {
    const char* what;
    std::string record;
    Proof proof;
    bool alpha_connected;
    std::string verdict;
  } rows[] = {
      {"genuine", raw_form(keys().alpha), Proof::genuine, false, accepted},
      {"replayed record, proof by another key", raw_form(keys().alpha), Proof::other_key, false,
       refused},
      {"proof over an earlier challenge", raw_form(keys().alpha), Proof::old_challenge, false,
       refused},
      // What a carrier that changed the challenge on its way (to take a
      // tag away, say) leaves.
      {"proof over another challenge of its own", raw_form(keys().alpha),
       Proof::other_own_challenge, false, refused},
      {"proof bound to other records", raw_form(keys().alpha), Proof::other_records, false,
       refused},
      {"proof with the challenges swapped", raw_form(keys().alpha), Proof::swapped_challenges,
       false, refused},
      {"no proof", raw_form(keys().alpha), Proof::empty, false, refused},
      {"connected peer, unsigned text changed", renamed, Proof::genuine, true, accepted},
      {"connected peer, replayed without its key", renamed, Proof::other_key, true, refused},
  };
  for (const auto& row : rows) {
    run_coroutine([&] {
      Device b(keys().beta, "b");
      std::unique_ptr<net::PeerConnection> first, first_accepted;
      if (row.alpha_connected) {
        Device a(keys().alpha, "a");
        auto pair = meet(a, b);
        first_accepted = std::move(pair.second);
        // `a` goes, its end with it; b keeps its registered connection.
      }
      const ScriptedPeer peer{row.record, net::limits::peer_challenge_bytes, row.proof};
      sched::TCPSocket socket("127.0.0.1", b.port());
      EXPECT_EQ(peer.run(socket), row.verdict) << row.what;
      if (row.verdict == accepted) {
        auto taken = b.accept();
        EXPECT_TRUE(net::same_signed_fields(taken->peer(), keys().alpha)) << row.what;
        // A connection that alpha had before is stale: the new one holds.
        EXPECT_EQ(b.connected().size(), 1u) << row.what;
        EXPECT_EQ(b.queued(), 0u) << row.what;
      } else {
        while (b.handshaking() > 0) sched::yield();
        EXPECT_EQ(b.queued(), 0u) << row.what;
        EXPECT_EQ(b.connected().size(), row.alpha_connected ? 1u : 0u) << row.what;
      }
    });
  }
}

// A device of this release says in its challenge, which its proof signs,
// that it seals the blocks it sends; an older device's random challenge
// says nothing.
TEST(PeerServer, ADeviceSaysThatItSealsItsBlocksInTheChallengeItsProofSigns) {
  run_coroutine([] {
    Device a(keys().alpha, "a");
    Device b(keys().beta, "b");
    auto pair = meet(a, b);
    EXPECT_TRUE(pair.first->peer_seals_blocks());
    EXPECT_TRUE(pair.second->peer_seals_blocks());
  });
  for (const bool sealing : {false, true}) {
    SCOPED_TRACE(sealing ? "this release" : "an older device");
    run_coroutine([&] {
      Device b(keys().beta, "b");
      ScriptedPeer peer{raw_form(keys().alpha)};
      peer.sealing = sealing;
      sched::TCPSocket socket("127.0.0.1", b.port());
      EXPECT_EQ(peer.run(socket), std::string("\x02\0", 2));
      EXPECT_EQ(b.accept()->peer_seals_blocks(), sealing);
    });
  }
}

TEST(PeerServer, PeerThatMisbehavesMidHandshakeFailsTheConnect) {
  run_coroutine([] {
    Device a(keys().alpha, "a");
    const std::string record = raw_form(keys().beta);
    const struct {
      const char* what;
      std::string raw;  // sent as it is; empty: the scripted peer below
      ScriptedPeer scripted;
      const char* message_part;
    } rows[] = {
        {"closes after the first byte", std::string(1, '\0'), {}, "closed"},
        {"closes inside its record", std::string(1, '\0') + record.substr(0, 10), {}, "closed"},
        {"sends a short challenge", "", {record, 8}, "8-byte challenge"},
        {"answers an unknown verdict",
         "",
         {record, net::limits::peer_challenge_bytes, Proof::genuine, std::string("\x03\0", 2)},
         "verdict 3"},
    };
    for (const auto& row : rows) {
      net::TcpServer fake(true);
      fake.listen(0);
      sched::Thread peer("fake peer", [&] {
        auto socket = fake.accept();
        if (row.raw.empty()) {
          row.scripted.run(*socket);
          drain(*socket);
        } else {
          *socket << row.raw << std::flush;
        }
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

// Connections that never send a byte, each from a loopback address of its
// own choosing (127.0.0.1 is the genuine peer's).
struct SilentPeers {
  boost::asio::io_context io;
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> sockets;

  void open(int count, const std::string& from, std::uint16_t port) {
    using boost::asio::ip::tcp;
    for (int i = 0; i < count; ++i) {
      auto socket = std::make_unique<tcp::socket>(io);
      socket->open(tcp::v4());
      socket->bind({boost::asio::ip::make_address(from), 0});
      socket->connect({boost::asio::ip::make_address("127.0.0.1"), port});
      sockets.push_back(std::move(socket));
    }
  }
  // How many the server has closed (they read the end, or a reset).
  std::size_t closed() {
    std::size_t result = 0;
    for (auto& socket : sockets) {
      if (!socket->is_open()) continue;  // closed by the test itself
      socket->non_blocking(true);
      char bytes[16];
      boost::system::error_code error;
      while (socket->read_some(boost::asio::buffer(bytes), error) > 0) {
      }
      if (error && error != boost::asio::error::would_block) ++result;
    }
    return result;
  }
};

TEST(PeerServer, SilentConnectionsDoNotKeepAGenuinePeerOut) {
  const sched::Duration normal = std::chrono::seconds(10);
  const struct {
    const char* what;
    int addresses, per_address;
    std::size_t handshakes_max;
    std::size_t still_handshaking, closed;
  } rows[] = {
      {"one silent connection", 1, 1, 64, 1, 0},
      {"many from one address", 1, 20, 64, 8, 12},
      {"a few from many addresses", 6, 4, 64, 24, 0},
      {"all handshake slots taken", 4, 2, 8, 8, 0},
  };
  for (const auto& row : rows) {
    run_coroutine([&] {
      net::PeerServerSettings settings = with_handshake_time(normal);
      settings.handshakes_max = row.handshakes_max;
      Device b(keys().beta, "b", settings);
      SilentPeers silent;
      for (int address = 0; address < row.addresses; ++address)
        silent.open(row.per_address, "127.0.0." + std::to_string(address + 2), b.port());
      // The server takes what it will take of them.
      const auto taken_by = sched::Clock::now() + vimo::testing::stretched(std::chrono::seconds(5));
      while (b.handshaking() < row.still_handshaking && sched::Clock::now() < taken_by)
        sched::sleep(sched::duration_milliseconds(5));
      EXPECT_EQ(b.handshaking(), row.still_handshaking) << row.what;

      // The genuine peer, with the slots all taken or not, is served while
      // every silent handshake still has most of its time left.
      Device a(keys().alpha, "a", with_handshake_time(normal / 2));
      const auto start = std::chrono::steady_clock::now();
      std::unique_ptr<net::PeerConnection> accepted;
      if (row.handshakes_max > row.still_handshaking) {
        auto pair = meet(a, b);
        accepted = std::move(pair.second);
        EXPECT_TRUE(pair.first->peer() == keys().beta) << row.what;
      } else {
        // No slot left: the genuine peer waits in the system's backlog
        // until one frees; here one silent connection gives up.
        sched::Thread taker("take", [&] { accepted = b.accept(); });
        sched::Thread dialer("dial", [&] {
          auto connection = a.connect("127.0.0.1", b.port());
          EXPECT_TRUE(connection->peer() == keys().beta) << row.what;
        });
        sched::sleep(sched::duration_milliseconds(100));
        EXPECT_FALSE(accepted) << row.what;
        silent.sockets.front()->close();
        sched::wait(dialer);
        sched::wait(taker);
      }
      EXPECT_LT(std::chrono::steady_clock::now() - start, normal / 2) << row.what;
      ASSERT_TRUE(accepted) << row.what;
      EXPECT_TRUE(accepted->peer() == keys().alpha) << row.what;
      EXPECT_LE(b.handshaking(), row.handshakes_max) << row.what;
      EXPECT_EQ(silent.closed(), row.closed) << row.what;
    });
  }
}

TEST(PeerServer, KeepsAcceptingAfterAcceptFails) {
#ifdef TOLVANE_UNDEFINED_SANITIZER
  GTEST_SKIP() << "uses up every file descriptor, and UndefinedBehaviorSanitizer needs one for "
                  "each pointer check it makes in that window";
#endif
  run_coroutine([] {
    net::PeerServerSettings settings;
    settings.accept_retry_time = std::chrono::milliseconds(20);
    Device b(keys().beta, "b", settings);
    sched::testing::let_others_run();  // b waits in accept
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket early(io);
    early.open(boost::asio::ip::tcp::v4());
    // With no descriptor left, accepting the connection that comes fails
    // until descriptors are back.
    rlimit kept{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &kept), 0);
    rlimit low = kept;
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(fd);
    // The peer's descriptor exists already; its connection waits in the
    // backlog while the server fails to take it.
    early.connect({boost::asio::ip::make_address("127.0.0.1"), b.port()});
    sched::sleep(sched::duration_milliseconds(100));
    for (int fd : fillers) ::close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &kept), 0);

    // The server took the connection in the end: its first byte comes.
    char first = 1;
    early.non_blocking(true);
    boost::system::error_code error = boost::asio::error::would_block;
    const auto give_up = sched::Clock::now() + vimo::testing::stretched(std::chrono::seconds(10));
    while (error == boost::asio::error::would_block && sched::Clock::now() < give_up) {
      sched::sleep(sched::duration_milliseconds(5));
      early.read_some(boost::asio::buffer(&first, 1), error);
    }
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(first, 0);
    Device a(keys().alpha, "a", with_handshake_time(std::chrono::seconds(5)));
    auto pair = meet(a, b);
    EXPECT_TRUE(pair.second->peer() == keys().alpha);
  });
}

// `a` dials `b_port`'s port and `b` dials `a_port`'s at the same moment:
// exactly one of the two connections is made, the other refused as already
// connected at both ends. The survivor waits at the server of the other
// end, `b_accepts` for a's dial and `a_accepts` for b's, and carries bytes.
// Both ends of the survivor, the dialling one first.
std::pair<std::unique_ptr<net::PeerConnection>, std::unique_ptr<net::PeerConnection>>
expect_one_of_two(net::PeerServer& a, net::PeerServer& b_port, net::PeerServer& b,
                  net::PeerServer& a_port, net::PeerServer& b_accepts, net::PeerServer& a_accepts,
                  int round) {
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
  sched::Thread from_a("a dials", [&] { dial(a, b_port, a_out); });
  sched::Thread from_b("b dials", [&] { dial(b, a_port, b_out); });
  sched::wait(from_a);
  sched::wait(from_b);
  EXPECT_EQ(refused, 1) << round;
  EXPECT_NE(a_out == nullptr, b_out == nullptr) << round;
  if ((a_out == nullptr) == (b_out == nullptr)) return {};
  net::PeerServer& acceptor = a_out ? b_accepts : a_accepts;
  auto& dialled = a_out ? a_out : b_out;
  auto accepted = acceptor.accept();
  EXPECT_EQ(acceptor.queued(), 0u) << round;
  dialled->stream() << "ping" << std::flush;
  std::string got(4, ' ');
  accepted->stream().read(&got[0], 4);
  EXPECT_EQ(got, "ping") << round;
  return {std::move(dialled), std::move(accepted)};
}

TEST(PeerServer, SimultaneousConnectsKeepExactlyOneConnection) {
  for (int round = 0; round < 4; ++round) {
    run_coroutine([&] {
      Device a(keys().alpha, "a");
      Device b(keys().beta, "b");
      auto survivor = expect_one_of_two(a, b, b, a, b, a, round);
      EXPECT_EQ(a.connected().size(), 1u);
      EXPECT_EQ(b.connected().size(), 1u);
    });
  }
}

}  // namespace

namespace {

TEST(PeerServer, ConnectionsForAnotherTransferAreRefused) {
  // The dialling side's transfer, the listening side's, and whether they
  // connect; an empty transfer is a side that sends no tags.
  const struct {
    const char* dialler;
    const char* listener;
    bool connects;
  } rows[] = {
      {"transfer one", "transfer one", true},
      {"transfer one", "transfer two", false},
      {"", "transfer two", true},
      {"transfer one", "", true},
  };
  for (const auto& row : rows) {
    run_coroutine([&] {
      Device a(keys().alpha, "a");
      Device b(keys().beta, "b");
      a.set_transfer(row.dialler);
      b.set_transfer(row.listener);
      const std::string what = std::string(row.dialler) + " to " + row.listener;
      if (row.connects) {
        auto pair = meet(a, b);
        EXPECT_TRUE(pair.second->peer() == keys().alpha) << what;
        return;
      }
      EXPECT_THROW(a.connect("127.0.0.1", b.port()), net::OtherTransfer) << what;
      EXPECT_TRUE(a.connected().empty()) << what;
      EXPECT_TRUE(b.connected().empty()) << what;
      EXPECT_EQ(b.queued(), 0u) << what;
      // The same two devices connect at once for the listener's transfer.
      a.set_transfer(row.listener);
      auto pair = meet(a, b);
      EXPECT_TRUE(pair.second->peer() == keys().alpha) << what;
    });
  }
}

}  // namespace

namespace {

TEST(PeerServer, ConnectionsReachTheServerOfTheirTransfer) {
  // beta keeps a server for each of its transfers "one" and "two", both in
  // one directory; alpha dials the server of "one" for the row's transfer
  // (empty: a side that sends no tags). Which server gets the connection:
  // 1 or 2, 0 for none.
  const struct {
    const char* dialler;
    int reaches;
  } rows[] = {
      {"one", 1},
      {"two", 2},
      {"three", 0},
      {"", 1},
  };
  for (const auto& row : rows) {
    run_coroutine([&] {
      const std::string what = std::string("for ") + row.dialler;
      auto directory = std::make_shared<net::PeerDirectory>();
      Device one(keys().beta, "one");
      Device two(keys().beta, "two");
      one.set_transfer("one", directory);
      two.set_transfer("two", directory);
      Device a(keys().alpha, "a");
      a.set_transfer(row.dialler);
      if (row.reaches == 0) {
        EXPECT_THROW(a.connect("127.0.0.1", one.port()), net::OtherTransfer) << what;
        while (one.handshaking() + two.handshaking() > 0) sched::yield();
        EXPECT_TRUE(a.connected().empty()) << what;
        for (const net::PeerServer* server : {&one, &two}) {
          EXPECT_EQ(server->queued(), 0u) << what;
          EXPECT_TRUE(server->connected().empty()) << what;
          EXPECT_TRUE(server->pending().empty()) << what;
        }
        return;
      }
      net::PeerServer& target = row.reaches == 1 ? one : two;
      net::PeerServer& other = row.reaches == 1 ? two : one;
      std::unique_ptr<net::PeerConnection> accepted;
      sched::Thread taker("take", [&] { accepted = target.accept(); });
      auto connected = a.connect("127.0.0.1", one.port());
      sched::wait(taker);
      ASSERT_TRUE(accepted) << what;
      EXPECT_EQ(accepted->server(), &target) << what;
      EXPECT_TRUE(accepted->peer() == keys().alpha) << what;
      EXPECT_EQ(target.connected().size(), 1u) << what;
      EXPECT_TRUE(other.connected().empty()) << what;
      EXPECT_EQ(other.queued(), 0u) << what;
      connected->stream() << "ping" << std::flush;
      std::string got(4, ' ');
      accepted->stream().read(&got[0], 4);
      EXPECT_EQ(got, "ping") << what;
    });
  }
}

// alpha dialling `port` for `transfer`, the tagged handshake spoken step by
// step up to the other side's tag and proof.
struct TaggedDial {
  sched::TCPSocket socket;
  crypto::Bytes challenge = net::make_challenge();
  crypto::KeyRecord theirs;
  crypto::Bytes their_challenge, their_tag, their_proof;

  TaggedDial(std::uint16_t port, const std::string& transfer) : socket("127.0.0.1", port) {
    const char tagged = 1;
    socket.write(vimo::ReadOnlyWeakBuffer(&tagged, 1));
    socket.read(1, sched::duration_seconds(5));
    {
      vimo::serialization::BinaryWriter writer(socket);
      writer.write_object(keys().alpha);
      writer.write_object(challenge);
    }
    socket.flush();
    vimo::serialization::BinaryReader reader(socket, 1 << 20);
    reader.read_object(theirs);
    reader.read_object(their_challenge);
    {
      vimo::serialization::BinaryWriter writer(socket);
      writer.write_object(net::transfer_tag(transfer, challenge, their_challenge));
      writer.write_object(net::sign_proof(keys().device.private_key(), their_challenge, challenge,
                                          keys().alpha, theirs));
    }
    socket.flush();
    reader.read_object(their_tag);
    reader.read_object(their_proof);
  }
};

TEST(PeerServer, AHandedOverHandshakeAnswersForItsTransferAndEndsWithItsServer) {
  run_coroutine([] {
    auto directory = std::make_shared<net::PeerDirectory>();
    Device one(keys().beta, "one");
    auto two = std::make_unique<Device>(keys().beta, "two");
    one.set_transfer("one", directory);
    two->set_transfer("two", directory);
    TaggedDial dial(one.port(), "two");
    // The answer is the tag of the transfer asked for, with a good proof.
    EXPECT_EQ(dial.their_tag, net::transfer_tag("two", dial.their_challenge, dial.challenge));
    EXPECT_TRUE(net::check_proof(dial.their_proof, dial.challenge, dial.their_challenge,
                                 keys().beta, keys().alpha));
    std::string verdict(2, ' ');
    static_cast<std::iostream&>(dial.socket).read(&verdict[0], 2);
    EXPECT_EQ(verdict, std::string("\x02\0", 2));
    // The handshake waits for our verdict in the server of "two" alone.
    EXPECT_EQ(one.handshaking(), 0u);
    EXPECT_EQ(two->handshaking(), 1u);
    // Destroying that server ends it; nothing of it stays with the other.
    two.reset();
    EXPECT_EQ(directory->size(), 1u);
    EXPECT_EQ(drain(dial.socket), "");
    EXPECT_EQ(one.queued(), 0u);
    EXPECT_TRUE(one.connected().empty());
    // The server of "one" serves its own transfer as before.
    Device a(keys().alpha, "a");
    a.set_transfer("one");
    auto pair = meet(a, one);
    EXPECT_EQ(pair.second->server(), &one);
  });
}

}  // namespace

namespace {

TEST(PeerServer, SimultaneousConnectsThroughOtherTransfersKeepOneConnection) {
  // Each device keeps a server for the transfers "one" and "two"; for "one"
  // each dials the other's server of "two" at the same moment: both
  // handshakes reach the servers of "one", which keep exactly one of them.
  for (int round = 0; round < 4; ++round) {
    run_coroutine([&] {
      auto alpha = std::make_shared<net::PeerDirectory>();
      auto beta = std::make_shared<net::PeerDirectory>();
      Device a1(keys().alpha, "a1"), a2(keys().alpha, "a2");
      Device b1(keys().beta, "b1"), b2(keys().beta, "b2");
      a1.set_transfer("one", alpha);
      a2.set_transfer("two", alpha);
      b1.set_transfer("one", beta);
      b2.set_transfer("two", beta);
      auto survivor = expect_one_of_two(a1, b2, b1, a2, b1, a1, round);
      EXPECT_EQ(a1.connected().size(), 1u) << round;
      EXPECT_EQ(b1.connected().size(), 1u) << round;
      for (const net::PeerServer* other : {&a2, &b2}) {
        EXPECT_TRUE(other->connected().empty()) << round;
        EXPECT_EQ(other->queued(), 0u) << round;
      }
    });
  }
}

}  // namespace
