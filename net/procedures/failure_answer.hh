#pragma once
// net/procedures/: numbered remote procedures between peers and the transfer's procedure set.
// The answer to a peer procedure call that failed.
#include <exception>

#include "vimo/serialization/binary/streams/binary_writer.hh"

namespace net {

/// Text sent for an error that is not a standard exception.
constexpr const char* unknown_failure = "unknown error";

/// Writes the failure answer for `error`: the failure marker, the error's
/// text (cut to limits::failure_message_bytes) and an empty list of
/// backtrace frames. Backtraces, addresses and causes stay on this device:
/// they are logged here, as a warning, and never sent.
void write_failure(vimo::serialization::BinaryWriter& out, std::exception_ptr error);

}  // namespace net
