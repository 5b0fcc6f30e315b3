#pragma once
// net/transport/: TLS and pinned TLS sockets, sockets by kind, listening, UPnP port mapping.
// Connected sockets by kind.
#include <cstdint>
#include <memory>
#include <string>

#include "sched/duration.hh"
#include "sched/net/socket.hh"

namespace net {

/// The kinds of socket `make_socket` connects.
enum class SocketKind { tcp = 0 };

/// A socket of `kind` connected to `host` at `port` within `timeout`
/// (suspends); caller owns the result. Raises net::ResolutionError,
/// net::TimeoutError or net::Error.
std::unique_ptr<Socket> make_socket(SocketKind kind, const std::string& host, std::uint16_t port,
                                    const sched::OptionalDuration& timeout = {});

}  // namespace net
