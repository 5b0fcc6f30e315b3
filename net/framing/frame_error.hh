#pragma once
// The errors of the packet layer of the peer protocol.
#include <string>

#include "sched/duration.hh"
#include "sched/net/errors.hh"

namespace net {

/// FrameError is a frame that cannot be sent or received as such; a
/// net::Error like every error of the network layer.
class FrameError : public Error {
 public:
  explicit FrameError(const std::string& message);
};

/// FrameDigestError is a received frame whose payload does not match its
/// digest: damaged in transit. The frame is consumed.
class FrameDigestError : public FrameError {
 public:
  FrameDigestError();
};

/// ShortRead is a byte stream that ended inside a frame or a number.
class ShortRead : public FrameError {
 public:
  ShortRead(const std::string& what, std::size_t wanted, std::size_t got);
};

/// ProtocolError is a peer that broke the protocol: an answer that reports
/// a failure, a frame or packet that announces more than allowed, a packet
/// too short for what it must hold.
class ProtocolError : public FrameError {
 public:
  explicit ProtocolError(const std::string& message);
};

/// SilentPeer is a connection that brought nothing for longer than a call
/// (or a serve loop) may wait: the peer stopped answering. The connection
/// is to be dropped; what waited on it may try again on a new one.
class SilentPeer : public FrameError {
 public:
  SilentPeer(const std::string& what, const sched::Duration& quiet);
};

/// UnansweredCall is a call the peer left without its answer for longer
/// than a call may wait, however much else the connection brought: the
/// peer is alive but does not serve us. The connection is to be dropped,
/// as for SilentPeer.
class UnansweredCall : public FrameError {
 public:
  UnansweredCall(const std::string& what, const sched::Duration& limit);
};

}  // namespace net
