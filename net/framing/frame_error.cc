/*
 * Builds the message of each packet-layer error from a fixed text and the constructor's arguments.
 */
#include "net/framing/frame_error.hh"

#include "vimo/core/format.hh"

namespace net {
namespace {
constexpr const char* digest_mismatch = "frame digest mismatch: the payload was damaged in transit";
constexpr const char* short_read = "stream ended inside %s: %s of %s bytes read";
constexpr const char* silent_peer = "the peer sent nothing for %s while %s waited";
constexpr const char* unanswered_call = "the peer left %s without an answer for %s";
}  // namespace

FrameError::FrameError(const std::string& message) : Error(message) {}

FrameDigestError::FrameDigestError() : FrameError(digest_mismatch) {}

// The text gives the bytes got before the bytes wanted, the reverse of the parameters:
// ShortRead("a frame", 4, 0) reads "stream ended inside a frame: 0 of 4 bytes read".
ShortRead::ShortRead(const std::string& what, std::size_t wanted, std::size_t got)
    : FrameError(vimo::format_string(short_read, what, got, wanted)) {}

ProtocolError::ProtocolError(const std::string& message) : FrameError(message) {}

// The duration fills the first place and the waiter's name the second; UnansweredCall has them the
// other way round.
SilentPeer::SilentPeer(const std::string& what, const sched::Duration& quiet)
    : FrameError(vimo::format_string(silent_peer, sched::duration_string(quiet), what)) {}

UnansweredCall::UnansweredCall(const std::string& what, const sched::Duration& limit)
    : FrameError(vimo::format_string(unanswered_call, what, sched::duration_string(limit))) {}

}  // namespace net
