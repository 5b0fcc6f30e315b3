#pragma once
// Numbered conversations over one packet stream.
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>

#include "net/framing/packet_stream.hh"
#include "net/limits.hh"
#include "sched/duration.hh"
#include "sched/sync/signal.hh"

namespace net {

class ChannelMux;

/// How long a read of a channel may wait: while the connection brings
/// nothing for `quiet`, and, for the answer to a call, no longer than
/// `answer` from `*answer_since`, a clock its owner may move on while the
/// read waits (none of them set: for ever).
struct ReadLimits {
  sched::OptionalDuration quiet;
  sched::OptionalDuration answer;
  const sched::Clock::time_point* answer_since = nullptr;
};

/// What goes before a packet of channel `id` in its frame: the number,
/// 32-bit big-endian, two's complement.
FrameHead channel_head(std::int32_t id);

/// Channel is one numbered conversation of a ChannelMux: packets sent on it
/// carry its number, packets the peer sends with that number queue on it.
/// A channel registers itself with its multiplexer when built (number 0,
/// the default channel, excepted) and unregisters when destroyed, so it
/// must not outlive the multiplexer. Move-only; the moved-from channel has
/// number 0 and unregisters nothing.
///
///     net::Channel channel(mux);      // next number of this side
///     channel.write(request);
///     net::Packet answer = channel.read();
class Channel : public PacketStream {
 public:
  /// Opens a channel with this side's next number.
  explicit Channel(ChannelMux& mux);
  /// A channel under `id`, opened by the peer.
  Channel(ChannelMux& mux, std::int32_t id);
  Channel(Channel&& source);
  Channel& operator=(Channel&&) = delete;
  ~Channel() override;

  /// The next packet of this channel (suspends; see ChannelMux::read_channel).
  Packet read() override;
  /// The same, raising net::SilentPeer once the connection has brought
  /// nothing for `quiet` while it waits. Without `check`, a large packet
  /// may come with its frame digest still unchecked: the taker checks it
  /// (check_digest, digest_holds) before it trusts a byte.
  Packet read_quiet(const sched::OptionalDuration& quiet, bool check = true);
  /// The same within `limits`: net::SilentPeer when the connection was
  /// quiet too long, net::UnansweredCall when the answer limit passed.
  Packet read_within(const ReadLimits& limits, bool check = true);
  /// Sends `packet` on this channel (suspends; see ChannelMux::send_channel).
  void send(Packet& packet) override;

  std::int32_t id() const { return id_; }
  void print(std::ostream& out) const override;

 private:
  friend class ChannelMux;
  ChannelMux* mux_;
  std::int32_t id_;
  std::deque<Packet> packets_;
  sched::Signal available_;
};

/// ChannelMux numbers channels over a packet stream (normally a
/// FramedStream): every packet travels with its channel number in front
/// (32-bit big-endian, two's complement), and whoever needs a packet and
/// finds nobody reading reads for everybody, routing what comes to its
/// channel. Building it runs the master election with the peer, so both
/// sides build theirs at the same time; the master numbers its channels
/// 1, 2, 3..., the other side -1, -2, -3....
///
///     net::ChannelMux mux(frames);          // elects (suspends)
///     net::Channel incoming = mux.accept(); // a channel the peer opened
///
/// Used as a packet stream itself, it reads and writes channel 0. The
/// backend is not owned and outlives the multiplexer; channels must be
/// destroyed before it. A failure of the backend is raised in the reading
/// coroutine, which hands the reader role on, so every waiter meets it in
/// turn. Coroutines of one scheduler only.
class ChannelMux : public PacketStream {
 public:
  /// Runs the election over `backend` (suspends until the peer has drawn
  /// too; net::SilentPeer when its draw does not begin to come within
  /// `election_limit`). At most `queued_bytes_max` bytes of packets the
  /// peer sent wait for their readers at once; a peer that sends more is
  /// cut off with net::ProtocolError.
  ChannelMux(sched::Scheduler& scheduler, PacketStream& backend,
             std::uint64_t queued_bytes_max = limits::mux_queued_bytes_max,
             const sched::Duration& election_limit = limits::election_time);
  explicit ChannelMux(PacketStream& backend,
                      std::uint64_t queued_bytes_max = limits::mux_queued_bytes_max,
                      const sched::Duration& election_limit = limits::election_time);
  ~ChannelMux() override;

  /// The next channel the peer opened, its first packet already queued
  /// (suspends as long as it takes, or until the connection has brought
  /// nothing for `quiet`: net::SilentPeer).
  Channel accept(const sched::OptionalDuration& quiet = sched::OptionalDuration());
  /// The next packet of `channel` (suspends). Raises the backend's errors,
  /// net::ProtocolError for a packet too short for a channel number or a
  /// peer that queues more packets, channels or bytes than allowed, and
  /// net::SilentPeer once the connection has brought nothing (for any
  /// channel) for `quiet` while it waits. A wait that ran out leaves the
  /// stream whole: nothing of a frame was consumed.
  Packet read_channel(Channel& channel,
                      const sched::OptionalDuration& quiet = sched::OptionalDuration(),
                      bool check = true);
  /// The same within `limits` (see Channel::read_within).
  Packet read_channel(Channel& channel, const ReadLimits& limits, bool check = true);
  /// Sends `packet`'s bytes on channel `id` as one packet of the backend
  /// (suspends until the backend has taken it; raises what it raises).
  void send_channel(Packet& packet, std::int32_t id);
  /// This side's next channel number.
  std::int32_t next_id();

  bool master() const { return master_; }
  /// Bytes of received packets that wait for their readers.
  std::uint64_t queued_bytes() const { return queued_bytes_; }

  Packet read() override;
  void send(Packet& packet) override;
  void print(std::ostream& out) const override;

 private:
  friend class Channel;
  bool elect(const sched::Duration& limit);
  using Deadline = std::optional<sched::Clock::time_point>;
  /// When a wait that began at `since` within `limits` ends: the quiet
  /// limit counts from `since` or the last packet, whichever is later.
  Deadline deadline(const ReadLimits& limits, sched::Clock::time_point since) const;
  /// Reads for everybody until a packet for `wanted` (or a new channel)
  /// came; false when the deadline passed first.
  bool pump(bool want_new, std::int32_t wanted, const ReadLimits& limits,
            sched::Clock::time_point since);
  /// The backend's next packet, or none when nothing began to come before
  /// `until` (see pump).
  std::optional<Packet> next_packet(const Deadline& until);
  /// Waits on `signal` for the reader's news until `until`; false when it
  /// has passed.
  bool await_news(sched::Signal& signal, const Deadline& until);
  void hand_reading_on();
  Channel* find(std::int32_t id);
  void queue(Channel& channel, Packet&& packet);
  Packet take(Channel& channel);

  PacketStream* backend_;
  bool master_;
  std::int32_t counter_ = 0;
  bool reading_ = false;
  std::uint64_t queued_bytes_max_;
  std::uint64_t queued_bytes_ = 0;
  /// When the last packet came from the peer.
  sched::Clock::time_point last_received_ = sched::Clock::now();
  std::unordered_map<std::int32_t, Channel*> channels_;
  std::deque<Channel> new_channels_;
  sched::Signal new_channel_;
  Channel default_;
};

/// Which side of an election is master: the greater draw, both taken as
/// signed 8-bit values. Equal draws decide nothing (the election repeats).
bool elected_master(std::uint8_t mine, std::uint8_t theirs);

/// RpcBase is the base of the request procedure tables run over a
/// multiplexer, which they keep (not owned) to open their channels on.
class RpcBase {
 public:
  explicit RpcBase(ChannelMux& mux) : mux(&mux) {}
  virtual ~RpcBase() = default;

  ChannelMux* mux;
  std::uint32_t word = 0;
};

}  // namespace net
