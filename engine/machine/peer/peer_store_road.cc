/*
 * Defines the road's and its two interfaces' destructors once, so other units link against them.
 */
#include "engine/machine/peer/peer_store_road.hh"

namespace engine {
namespace transfer {

PeerStoreSender::~PeerStoreSender() = default;
PeerStoreReceiver::~PeerStoreReceiver() = default;
PeerStoreRoad::~PeerStoreRoad() = default;

}  // namespace transfer
}  // namespace engine
