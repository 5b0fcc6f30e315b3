#pragma once
// The peer-transfer procedure set under the transfer code's name.
#include "net/procedures/peer_procedures.hh"

namespace engine {
namespace transfer {

/// The thirteen procedures the sending and receiving machines exchange
/// (see net::PeerProcedures).
using PeerProcedures = net::PeerProcedures;

}  // namespace transfer
}  // namespace engine
