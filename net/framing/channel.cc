/*
 * Carries many numbered conversations over one packet stream: a 4-byte number goes out before each
 * packet, and incoming packets are sorted by it into queues. Reading has no coroutine of its own.
 * One that finds its queue empty waits on a signal while reading_ is set, and otherwise runs pump,
 * which queues packets for everybody until its own came. When pump ends it clears reading_ and
 * wakes one waiter, which looks at its queue again and reads next if that is still empty.
 */
#include "net/framing/channel.hh"

#include <algorithm>
#include <limits>
#include <optional>

#include "crypto/random.hh"
#include "net/framing/big_endian.hh"
#include "net/framing/frame_error.hh"
#include "net/framing/framed_stream.hh"
#include "net/limits.hh"
#include "sched/core/scheduler.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("net.ChannelMux");

namespace net {
namespace {
constexpr const char* short_packet = "peer sent a %s-byte packet, too short for a channel number";
constexpr const char* empty_election = "peer answered the election without a byte";
constexpr const char* endless_election = "peer drew our byte %s times in a row";
constexpr const char* too_many_channels = "peer opened more than %s channels nobody accepted";
constexpr const char* queue_full = "peer queued more than %s packets on %s";
constexpr const char* bytes_full = "peer queued more than %s bytes nobody read";
}  // namespace

bool elected_master(std::uint8_t mine, std::uint8_t theirs) {
  // The draws are compared as signed values: 200 becomes -56 and loses to 100.
  return static_cast<std::int8_t>(mine) > static_cast<std::int8_t>(theirs);
}

FrameHead channel_head(std::int32_t id) {
  const auto number = static_cast<std::uint32_t>(id);
  FrameHead head;
  head.size = 4;
  // Shifts of 24, 16, 8 and 0 put the high byte first: channel -2 is 0xfffffffe and travels as ff
  // ff ff fe, channel 258 as 00 00 01 02.
  for (int i = 0; i < 4; ++i) head.bytes[i] = static_cast<vimo::Byte>(number >> (24 - 8 * i));
  return head;
}

/*--------.
| Channel |
`--------*/

Channel::Channel(ChannelMux& mux) : Channel(mux, mux.next_id()) {}

Channel::Channel(ChannelMux& mux, std::int32_t id)
    : PacketStream(mux.scheduler()), mux_(&mux), id_(id) {
  if (id_ != 0) mux_->channels_[id_] = this;
}

Channel::Channel(Channel&& source)
    : PacketStream(source.scheduler()),
      mux_(source.mux_),
      id_(source.id_),
      packets_(std::move(source.packets_)),
      available_(std::move(source.available_)) {
  // The map entry is pointed at the new object before the source gives up its number; with number
  // 0 the source's destructor then leaves the entry alone.
  if (id_ != 0) mux_->channels_[id_] = this;
  source.id_ = 0;
}

Channel::~Channel() {
  // Unread packets stop counting against queued_bytes_max_. This precedes the test for number 0,
  // as the default channel queues packets too.
  for (const Packet& packet : packets_) mux_->queued_bytes_ -= packet.size();
  if (id_ == 0) return;
  auto found = mux_->channels_.find(id_);
  // The entry may meanwhile belong to another channel built under the same number, which must stay
  // registered.
  if (found != mux_->channels_.end() && found->second == this) mux_->channels_.erase(found);
}

Packet Channel::read() { return mux_->read_channel(*this); }

Packet Channel::read_quiet(const sched::OptionalDuration& quiet, bool check) {
  return mux_->read_channel(*this, quiet, check);
}

Packet Channel::read_within(const ReadLimits& limits, bool check) {
  return mux_->read_channel(*this, limits, check);
}

void Channel::send(Packet& packet) { mux_->send_channel(packet, id_); }

void Channel::print(std::ostream& out) const { out << "Channel " << id_; }

/*-----------.
| ChannelMux |
`-----------*/

ChannelMux::ChannelMux(sched::Scheduler& scheduler, PacketStream& backend,
                       std::uint64_t queued_bytes_max, const sched::Duration& election_limit)
    : PacketStream(scheduler),
      backend_(&backend),
      master_(elect(election_limit)),
      queued_bytes_max_(queued_bytes_max),
      default_(*this) {
  // Large packets are checked by the coroutine that takes them, on the
  // pool, while this side goes on reading for the others.
  backend_->defer_checks();
}

ChannelMux::ChannelMux(PacketStream& backend, std::uint64_t queued_bytes_max,
                       const sched::Duration& election_limit)
    : ChannelMux(sched::scheduler(), backend, queued_bytes_max, election_limit) {}

// Members go in reverse order of declaration, so default_ and the channels left in new_channels_
// are destroyed while channels_ and queued_bytes_, which their destructors touch, still exist.
ChannelMux::~ChannelMux() = default;

void ChannelMux::print(std::ostream& out) const {
  out << "ChannelMux(" << (master_ ? "master" : "slave") << ")";
}

bool ChannelMux::elect(const sched::Duration& limit) {
  // Logs the bare address, since printing *this reads master_, which gets its value from this very
  // call.
  VIMO_LOG_SCOPE(2, "%s: elect the master", static_cast<const void*>(this));
  for (int round = 0; round < limits::election_rounds_max; ++round) {
    const auto mine = crypto::random_value<std::uint8_t>();
    Packet draw;
    draw.put(static_cast<char>(mine));
    backend_->write(draw);
    VIMO_LOG(3, "drew %s", int{mine});
    std::optional<Packet> drawn = backend_->read_within(limit);
    if (!drawn) throw SilentPeer("the election", limit);
    Packet answer = std::move(*drawn);
    if (answer.size() < 1) throw ProtocolError(empty_election);
    const std::uint8_t theirs = answer.data()[0];
    VIMO_LOG(3, "peer drew %s", int{theirs});
    if (mine == theirs) {
      VIMO_LOG(3, "same draw, again");
      continue;
    }
    const bool master = elected_master(mine, theirs);
    VIMO_LOG(2, "this side is %s", master ? "master" : "slave");
    return master;
  }
  throw ProtocolError(vimo::format_string(endless_election, limits::election_rounds_max));
}

// Returns the counter as it stood, then moves it. The first call comes from default_, built last
// in the constructor, and gets 0. Past the end of the range counting restarts at 1 or -1, which
// keeps 0 for the default channel and the signs of the two sides apart.
std::int32_t ChannelMux::next_id() {
  const std::int32_t result = counter_;
  if (master_)
    counter_ = counter_ == std::numeric_limits<std::int32_t>::max() ? 1 : counter_ + 1;
  else
    counter_ = counter_ == std::numeric_limits<std::int32_t>::min() ? -1 : counter_ - 1;
  return result;
}

Channel* ChannelMux::find(std::int32_t id) {
  if (id == 0) return &default_;
  auto found = channels_.find(id);
  return found == channels_.end() ? nullptr : found->second;
}

void ChannelMux::send_channel(Packet& packet, std::int32_t id) {
  VIMO_LOG_SCOPE(2, "%s: send %s bytes on channel %s", *this, packet.size(), id);
  // The number goes in front of the packet's bytes without copying them.
  const FrameHead head = channel_head(id);
  packet.flush();
  backend_->send_after(head.bytes, head.size, packet);
}

ChannelMux::Deadline ChannelMux::deadline(const ReadLimits& limits,
                                          sched::Clock::time_point since) const {
  // With quiet 30, since 100 and the last packet at 110, the quiet limit ends at 140; an answer
  // limit of 40 counted from 95 ends at 135, and the earlier one wins. Without limits the result
  // stays empty: no deadline.
  Deadline result;
  // Another coroutine may read for everybody: what it receives keeps the
  // connection alive for this one too.
  if (limits.quiet) result = std::max(since, last_received_) + *limits.quiet;
  if (limits.answer && limits.answer_since) {
    const auto answer = *limits.answer_since + *limits.answer;
    result = result ? std::min(*result, answer) : answer;
  }
  return result;
}

bool ChannelMux::await_news(sched::Signal& signal, const Deadline& until) {
  if (!until) {
    signal.wait();
    return true;
  }
  const auto now = sched::Clock::now();
  if (now >= *until) return false;
  // True after the wait only sends the caller round its loop, where the deadline is computed
  // afresh, as packets for other channels may have moved it. One that really passed gives false
  // then.
  signal.wait(std::chrono::duration_cast<sched::Duration>(*until - now));
  return true;
}

Packet ChannelMux::read_channel(Channel& channel, const sched::OptionalDuration& quiet,
                                bool check) {
  return read_channel(channel, ReadLimits{quiet, {}, nullptr}, check);
}

Packet ChannelMux::read_channel(Channel& channel, const ReadLimits& limits, bool check) {
  VIMO_LOG_SCOPE(2, "%s: read %s", *this, channel);
  const auto since = sched::Clock::now();
  while (channel.packets_.empty()) {
    VIMO_LOG(3, "%s is empty", channel);
    bool alive = true;
    if (reading_) {
      VIMO_LOG(3, "another coroutine reads, wait");
      alive = await_news(channel.available_, deadline(limits, since));
    } else {
      alive = pump(false, channel.id_, limits, since);
    }
    if (!alive) {
      // Nothing at all came while it waited: the peer is silent rather
      // than leaving this one call unanswered.
      const auto now = sched::Clock::now();
      // A packet at 120 in a wait begun at 100 with quiet 30 puts the silence limit at 150; a wait
      // that ended at 130 is then the answer limit's doing and goes on to UnansweredCall.
      if (limits.quiet &&
          (last_received_ < since || now >= std::max(since, last_received_) + *limits.quiet)) {
        VIMO_LOG(2, "%s: nothing came for %s on %s", *this, sched::duration_string(*limits.quiet),
                 channel);
        throw SilentPeer(vimo::format_string("%s", channel), *limits.quiet);
      }
      VIMO_LOG(2, "%s: no answer for %s on %s", *this, sched::duration_string(*limits.answer),
               channel);
      throw UnansweredCall(vimo::format_string("%s", channel), *limits.answer);
    }
  }
  Packet result = take(channel);
  // A coroutine woken to read that found its packet already there must
  // not leave the others waiting with nobody reading.
  if (!reading_) hand_reading_on();
  // Checked last, with the reading already handed on, so other coroutines can go on while the pool
  // takes a large digest.
  if (check) check_digest(result);
  VIMO_LOG(2, "%s: %s", channel, result);
  return result;
}

Channel ChannelMux::accept(const sched::OptionalDuration& quiet) {
  VIMO_LOG_SCOPE(2, "%s: accept", *this);
  const auto since = sched::Clock::now();
  const ReadLimits limits{quiet, {}, nullptr};
  while (new_channels_.empty()) {
    VIMO_LOG(3, "no new channel");
    bool alive = true;
    if (reading_) {
      VIMO_LOG(3, "another coroutine reads, wait");
      alive = await_news(new_channel_, deadline(limits, since));
    } else {
      // Passing 0 lets a packet for channel 0 end pump as well. The loop then finds no new channel
      // and pumps again, while hand_reading_on has signalled the default channel's readers first.
      alive = pump(true, 0, limits, since);
    }
    if (!alive) {
      VIMO_LOG(2, "%s: no call came for %s", *this, sched::duration_string(*quiet));
      throw SilentPeer("the next call", *quiet);
    }
  }
  Channel result(std::move(new_channels_.front()));
  new_channels_.pop_front();
  if (!reading_) hand_reading_on();
  // The packet is checked in place and stays queued for the first read. When the check throws,
  // destroying result unregisters the channel and uncounts its packets.
  check_digest(result.packets_.front());
  VIMO_LOG(2, "accepted %s", result);
  return result;
}

std::optional<Packet> ChannelMux::next_packet(const Deadline& until) {
  if (!until) return backend_->read();
  const auto now = sched::Clock::now();
  if (now >= *until) return std::nullopt;
  return backend_->read_within(std::chrono::duration_cast<sched::Duration>(*until - now));
}

bool ChannelMux::pump(bool want_new, std::int32_t wanted, const ReadLimits& limits,
                      sched::Clock::time_point since) {
  VIMO_LOG_SCOPE(2, "%s: read for %s%s", *this, want_new ? "new channels or " : "", wanted);
  bool alive = true;
  try {
    for (;;) {
      reading_ = true;
      std::optional<Packet> got = next_packet(deadline(limits, since));
      if (!got) {
        alive = false;
        break;
      }
      Packet& packet = *got;
      last_received_ = sched::Clock::now();
      if (packet.size() < 4) throw ProtocolError(vimo::format_string(short_packet, packet.size()));
      const auto id = static_cast<std::int32_t>(read_uint32_be(packet));
      // Counted whole: the channel number in front is memory held too.
      if (queued_bytes_ + packet.size() > queued_bytes_max_)
        throw ProtocolError(vimo::format_string(bytes_full, queued_bytes_max_));
      if (Channel* channel = find(id)) {
        VIMO_LOG(3, "packet for %s", *channel);
        if (channel->packets_.size() >= limits::channel_queue_max)
          throw ProtocolError(vimo::format_string(queue_full, limits::channel_queue_max, *channel));
        queue(*channel, std::move(packet));
        if (id == wanted) break;
        channel->available_.signal_one();
      } else {
        if (new_channels_.size() >= limits::pending_channels_max)
          throw ProtocolError(vimo::format_string(too_many_channels, limits::pending_channels_max));
        // The channel registers its address inside the deque, which stays good while others are
        // added at the back or popped from the front. Later packets with this number find it
        // there.
        new_channels_.emplace_back(*this, id);
        queue(new_channels_.back(), std::move(packet));
        VIMO_LOG(3, "peer opened channel %s", id);
        if (want_new) break;
        new_channel_.signal_one();
      }
    }
  } catch (...) {
    VIMO_LOG(3, "reading failed: %s", vimo::exception_string());
    // Cleared before the next waiter is woken, or it would find reading_ set and wait again. That
    // waiter then reads and meets the failure itself.
    reading_ = false;
    hand_reading_on();
    throw;
  }
  reading_ = false;
  hand_reading_on();
  return alive;
}

void ChannelMux::queue(Channel& channel, Packet&& packet) {
  queued_bytes_ += packet.size();
  channel.packets_.emplace_back(std::move(packet));
}

Packet ChannelMux::take(Channel& channel) {
  Packet result(std::move(channel.packets_.front()));
  channel.packets_.pop_front();
  queued_bytes_ -= result.size();
  return result;
}

void ChannelMux::hand_reading_on() {
  // One waiter is enough: it either becomes the reader or finds its packet and hands the role on
  // in turn. The search stops at the first signal_one that reports success: channel 0, then the
  // numbered channels, then accept.
  if (default_.available_.signal_one()) return;
  for (auto& entry : channels_)
    if (entry.second->available_.signal_one()) return;
  new_channel_.signal_one();
}

Packet ChannelMux::read() { return read_channel(default_); }

void ChannelMux::send(Packet& packet) { send_channel(packet, 0); }

}  // namespace net
