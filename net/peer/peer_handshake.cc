// The key-record handshake both ends of a peer connection run before
// anything else: each sends a first byte, its record and a challenge, its
// transfer's tag when both are made for one, its proof over the other's
// challenge and its verdict on the other's record, and reads the same from
// the other.
#include <cstdint>
#include <memory>
#include <ostream>

#include <boost/asio/steady_timer.hpp>

#include "net/peer/peer_error.hh"
#include "net/peer/peer_proof.hh"
#include "net/peer/peer_server.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/net/errors.hh"
#include "vimo/bytes/stream.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"
#include "vimo/serialization/binary/errors.hh"
#include "vimo/serialization/binary/streams/binary_reader.hh"
#include "vimo/serialization/binary/streams/binary_writer.hh"

VIMO_LOG_COMPONENT("net.PeerHandshake");

namespace net {
namespace {

constexpr const char* unknown_verdict = "%s: the peer answered the unknown verdict %s";
constexpr const char* presents_own = "%s: the peer presents this device's own record";
constexpr const char* registered_twice = "%s: %s connected twice";
constexpr const char* ended_inside = "the peer closed the connection during the handshake";
constexpr const char* bad_challenge = "%s: the peer sent a %s-byte challenge, %s expected";
constexpr const char* waiting_role = "waiting";
constexpr const char* leading_role = "leading";

enum class Verdict : std::uint16_t {
  already_connected = 0,
  refused = 1,
  accepted = 2,
  other_transfer = 3
};

// The first byte of a side made for one transfer, which sends tags.
constexpr char tagged_first = 1;

const char* to_string(Verdict verdict) {
  switch (verdict) {
    case Verdict::already_connected:
      return "already connected";
    case Verdict::refused:
      return "refused";
    case Verdict::accepted:
      return "accepted";
    case Verdict::other_transfer:
      return "another transfer";
  }
  vimo::unreachable();
}

void send(std::iostream& stream, Verdict verdict) {
  VIMO_LOG(3, "sending verdict: %s", to_string(verdict));
  const auto value = static_cast<std::uint16_t>(verdict);
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  stream.write(bytes, sizeof bytes);
  stream.flush();
}

std::uint16_t read_verdict(std::iostream& stream) {
  unsigned char bytes[2];
  stream.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  if (stream.gcount() != sizeof bytes) throw ConnectionClosed(ended_inside);
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Runs `read`; a binary reader that ran out of bytes because the stream
// ended reports the closed connection.
template <class Read>
void read_or_closed(std::iostream& stream, Read read) {
  try {
    read();
  } catch (const vimo::serialization::ShortReadError&) {
    if (stream.eof()) throw ConnectionClosed(ended_inside);
    throw;
  }
}

// Aborts the socket when the handshake runs out of time: every read and
// write pending or to come then fails, and the handshake ends with it. A
// plain I/O timer, so nothing has to be waited for when the handshake ends
// early (also by termination).
class Deadline {
 public:
  using Clock = boost::asio::steady_timer::clock_type;
  Deadline(sched::Duration limit, Socket& socket) : Deadline(Clock::now() + limit, socket) {}
  Deadline(Clock::time_point end, Socket& socket)
      : timer_(sched::scheduler().io_service()), state_(std::make_shared<State>()) {
    timer_.expires_at(end);
    auto state = state_;
    Socket* target = &socket;
    timer_.async_wait([state, target](const boost::system::error_code& error) {
      if (error || state->cancelled) return;
      VIMO_LOG(2, "handshake time limit reached on %s", target->peer());
      state->expired = true;
      target->abort();
    });
  }
  ~Deadline() {
    state_->cancelled = true;
    boost::system::error_code ignored;
    timer_.cancel(ignored);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  bool expired() const { return state_->expired; }
  Clock::time_point end() const { return timer_.expiry(); }
  sched::Duration left() const {
    return std::chrono::duration_cast<sched::Duration>(timer_.expiry() - Clock::now());
  }

 private:
  struct State {
    bool cancelled = false;
    bool expired = false;
  };
  boost::asio::steady_timer timer_;
  std::shared_ptr<State> state_;
};

// Runs `step`, a part of the handshake after the first bytes: a network
// failure (the time limit's among them) becomes PeerHandshakeNetworkError,
// and the stream's error state is reset on every failure.
template <class Step>
auto mapped(Socket& stream, const Deadline& deadline, Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const sched::Terminate&) {
    throw;
  } catch (const PeerHandshakeError&) {
    throw;
  } catch (const AlreadyConnected&) {
    throw;
  } catch (const InvalidPeer&) {
    throw;
  } catch (const OtherTransfer&) {
    throw;
  } catch (const Error& error) {
    stream.clear();
    if (deadline.expired()) throw PeerHandshakeNetworkError(TimeoutError().what());
    throw PeerHandshakeNetworkError(error.what());
  } catch (...) {
    stream.clear();
    throw;
  }
}

// Writes this side's tag (when `tagged`) and proof, or an empty proof when
// it refuses the peer.
void send_proof(std::iostream& stream, bool tagged, const std::string& transfer,
                const crypto::Bytes& own_challenge, const crypto::Bytes& peer_challenge,
                const crypto::Bytes& proof) {
  {
    vimo::serialization::BinaryWriter writer(stream);
    if (tagged) writer.write_object(transfer_tag(transfer, own_challenge, peer_challenge));
    writer.write_object(proof);
  }
  stream.flush();
}

}  // namespace

std::unique_ptr<PeerConnection> PeerServer::handshake(std::unique_ptr<Socket>& socket,
                                                      const std::optional<std::string>& expected) {
  auto connection = meet(socket, expected, false, next_serial());
  VIMO_ASSERT(connection);
  return connection;
}

std::unique_ptr<PeerConnection> PeerServer::meet(std::unique_ptr<Socket>& socket,
                                                 const std::optional<std::string>& expected,
                                                 bool incoming, std::uint64_t began) {
  VIMO_ASSERT(socket);
  Socket& stream = *socket;
  VIMO_LOG_SCOPE(2, "%s: handshake with %s", *this, stream.peer());
  Deadline deadline(settings_.handshake_time, stream);

  // Tags only when both sides are made for a transfer: a side that sends 0
  // does not look at the other's first byte and expects no tag.
  bool tagged = false;
  try {
    const char own_first = transfer_.empty() ? 0 : tagged_first;
    stream.write(vimo::ReadOnlyWeakBuffer(&own_first, 1));
    char first;
    stream.read(vimo::WeakBuffer(&first, 1), deadline.left());
    tagged = own_first == tagged_first && first == tagged_first;
  } catch (const sched::Terminate&) {
    throw;
  } catch (const Error&) {
    if (deadline.expired()) throw TimeoutError();
    throw;
  }

  vimo::StreamStateGuard reset(stream);
  return mapped(stream, deadline, [&]() -> std::unique_ptr<PeerConnection> {
    VIMO_LOG(3, "%s: sending own record and challenge", *this);
    const crypto::Bytes own_challenge = make_challenge();
    {
      vimo::serialization::BinaryWriter writer(stream);
      writer.write_object(own_);
      writer.write_object(own_challenge);
    }
    stream.flush();

    VIMO_LOG(3, "%s: reading the peer's record and challenge", *this);
    crypto::KeyRecord peer;
    crypto::Bytes peer_challenge;
    read_or_closed(stream, [&] {
      vimo::serialization::BinaryReader reader(
          stream, limits::peer_record_bytes + limits::peer_proof_bytes);
      reader.read_object(peer);
      reader.read_object(peer_challenge);
    });
    VIMO_LOG(3, "%s: peer record %s", *this, peer);
    if (peer_challenge.size() != limits::peer_challenge_bytes)
      throw PeerHandshakeError(vimo::format_string(bad_challenge, *this, peer_challenge.size(),
                                                   limits::peer_challenge_bytes));

    // Refused records get no signature from us: an empty proof stands in
    // for it, and the verdict follows as for any refusal.
    const bool own_record = same_signed_fields(peer, own_);
    bool valid = false;
    if (!own_record) {
      try {
        valid = peer.verify(authority_);
      } catch (const vimo::Exception&) {
        VIMO_LOG(3, "%s: the peer's record cannot be checked: %s", *this, vimo::exception_string());
      }
    }
    bool refused = own_record || !valid || (expected && peer.first() != *expected);
    const auto read_proof = [&](crypto::Bytes& tag, crypto::Bytes& proof) {
      VIMO_LOG(3, "%s: reading the peer's proof", *this);
      read_or_closed(stream, [&] {
        vimo::serialization::BinaryReader reader(stream, limits::peer_proof_bytes);
        if (tagged) reader.read_object(tag);
        reader.read_object(proof);
      });
    };
    const auto our_proof = [&] {
      return refused ? crypto::Bytes()
                     : sign_proof(own_key_, peer_challenge, own_challenge, own_, peer);
    };

    crypto::Bytes proof, tag;
    bool proven = false;
    if (tagged && incoming) {
      // The dialler's tag first, so that the answer is the tag of the
      // transfer it names: this server's, or another's of the directory,
      // which takes the connection over. Only a peer that proved its key
      // is looked up; the others are refused below.
      read_proof(tag, proof);
      proven = !refused && check_proof(proof, own_challenge, peer_challenge, peer, own_);
      refused = !proven;
      if (proven && directory_ && tag != transfer_tag(transfer_, peer_challenge, own_challenge)) {
        PeerServer* target = directory_->find(tag, peer_challenge, own_challenge, own_, this);
        if (target) {
          VIMO_LOG(2, "%s: %s connected for the transfer of %s; handing it over", *this, peer,
                   *target);
          target->adopt(std::move(socket), Meeting{peer, own_, own_challenge, peer_challenge},
                        deadline.end());
          return nullptr;
        }
      }
      VIMO_LOG(3, "%s: sending %s", *this, refused ? "an empty proof" : "our proof");
      send_proof(stream, tagged, transfer_, own_challenge, peer_challenge, our_proof());
    } else {
      VIMO_LOG(3, "%s: sending %s", *this, refused ? "an empty proof" : "our proof");
      send_proof(stream, tagged, transfer_, own_challenge, peer_challenge, our_proof());
      read_proof(tag, proof);
    }
    if (own_record) {
      send(stream, Verdict::refused);
      throw PeerHandshakeError(vimo::format_string(presents_own, *this));
    }
    // Only a record whose holder proved its key may touch the registry or
    // the pending set, so a replayed record never makes a genuine peer wait.
    if (refused || !(proven || check_proof(proof, own_challenge, peer_challenge, peer, own_))) {
      VIMO_LOG(2, "%s refuses %s%s", *this, peer, refused ? "" : ": no proof of its key");
      send(stream, Verdict::refused);
      throw InvalidPeer();
    }
    // Before the registry: a connection for another transfer says nothing
    // about the one this server holds.
    if (tagged && tag != transfer_tag(transfer_, peer_challenge, own_challenge)) {
      VIMO_LOG(2, "%s: %s connected for another transfer", *this, peer);
      send(stream, Verdict::other_transfer);
      throw OtherTransfer();
    }
    return conclude(socket, peer, peer_challenge, deadline.end(), tagged, began);
  });
}

void PeerServer::adopt(std::unique_ptr<Socket> socket, Meeting meeting, Clock::time_point end) {
  // Counted with this server's handshakes, so that destroying the server
  // ends it and its accepting waits for it as for its own.
  ++handshakes_;
  const std::uint64_t began = next_serial();
  auto taken = std::make_shared<std::pair<std::unique_ptr<Socket>, Meeting>>(std::move(socket),
                                                                             std::move(meeting));
  handshakes_scope_.run_background(
      vimo::format_string("%s: handshake handed over from %s", *this, taken->first->peer()),
      [this, taken, end, began] {
        vimo::SafeFinally ended([this] {
          --handshakes_;
          handshake_ended_.signal();
        });
        std::unique_ptr<Socket>& socket = taken->first;
        const Meeting& meeting = taken->second;
        serve_one(socket, [&]() -> std::unique_ptr<PeerConnection> {
          Socket& stream = *socket;
          VIMO_LOG_SCOPE(2, "%s: handshake with %s", *this, stream.peer());
          Deadline deadline(end, stream);
          vimo::StreamStateGuard reset(stream);
          return mapped(stream, deadline, [&] {
            VIMO_LOG(3, "%s: sending our proof", *this);
            send_proof(stream, true, transfer_, meeting.own_challenge, meeting.peer_challenge,
                       sign_proof(own_key_, meeting.peer_challenge, meeting.own_challenge,
                                  meeting.sent, meeting.peer));
            return conclude(socket, meeting.peer, meeting.peer_challenge, deadline.end(), true,
                            began);
          });
        });
      });
}

std::unique_ptr<PeerConnection> PeerServer::conclude(std::unique_ptr<Socket>& socket,
                                                     const crypto::KeyRecord& peer,
                                                     const crypto::Bytes& peer_challenge,
                                                     Clock::time_point end, bool tagged,
                                                     std::uint64_t began) {
  std::iostream& stream = *socket;
  // Only a connection made while this handshake ran keeps it out: an older
  // one is stale, and goes once this one is accepted at both ends.
  if (connected_since(peer, began)) {
    VIMO_LOG(2, "%s is already connected to %s", *this, peer);
    send(stream, Verdict::already_connected);
    throw AlreadyConnected();
  }

  // Of two devices, the one with the smaller record runs its handshakes
  // with the other one at a time, so a pair that connects both ways at
  // once keeps exactly one connection.
  const bool waits = own_ < peer;
  VIMO_LOG(3, "%s takes the %s role", *this, waits ? waiting_role : leading_role);
  VIMO_LOG(4, "%s: peer %s", *this, peer);
  std::unique_ptr<vimo::SafeFinally> leave;
  if (waits) {
    while (pending_.count(peer)) {
      VIMO_LOG(3, "%s waits for another handshake with %s", *this, peer);
      const auto left = std::chrono::duration_cast<sched::Duration>(end - Clock::now());
      if (left <= sched::Duration::zero() || !sched::wait_for(pending_changed_, left))
        throw TimeoutError();
    }
    if (connected_since(peer, began)) {
      VIMO_LOG(2, "%s got connected to %s meanwhile", *this, peer);
      send(stream, Verdict::already_connected);
      throw AlreadyConnected();
    }
    pending_.insert(peer);
    leave = std::make_unique<vimo::SafeFinally>([this, peer] {
      pending_.erase(peer);
      pending_changed_.signal();
    });
  }

  send(stream, Verdict::accepted);
  const std::uint16_t verdict = read_verdict(stream);
  switch (verdict) {
    case static_cast<std::uint16_t>(Verdict::already_connected):
      VIMO_LOG(2, "%s: %s is already connected to us", *this, peer);
      throw AlreadyConnected();
    case static_cast<std::uint16_t>(Verdict::refused):
      VIMO_LOG(2, "%s: %s refused our record", *this, peer);
      throw InvalidPeer();
    case static_cast<std::uint16_t>(Verdict::accepted):
      break;
    case static_cast<std::uint16_t>(Verdict::other_transfer):
      if (!tagged) throw PeerHandshakeError(vimo::format_string(unknown_verdict, *this, verdict));
      VIMO_LOG(2, "%s: %s holds another transfer", *this, peer);
      throw OtherTransfer();
    default:
      throw PeerHandshakeError(vimo::format_string(unknown_verdict, *this, verdict));
  }
  VIMO_LOG(1, "%s connected to %s", *this, peer);
  if (waits) {
    VIMO_ASSERT(!connected_since(peer, began));
  } else if (connected_since(peer, began)) {
    VIMO_ERROR("%s: another handshake with %s finished first", *this, peer);
    throw PeerHandshakeError(vimo::format_string(registered_twice, *this, peer));
  }
  auto stale = connected_.find(peer);
  if (stale != connected_.end()) supersede(*stale->second);
  auto connection = std::make_unique<PeerConnection>(this, peer, socket);
  connection->serial_ = next_serial();
  connection->peer_seals_blocks_ = promises_sealed_blocks(peer_challenge);
  connected_.emplace(peer, connection.get());
  return connection;
}

}  // namespace net
