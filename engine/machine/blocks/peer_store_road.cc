/*
 * Anchors the three store road interfaces here by defining their virtual destructors out of line.
 */
#include "engine/machine/blocks/peer_store_road.hh"

namespace engine {
namespace machine {

PeerStoreSender::~PeerStoreSender() = default;
PeerStoreReceiver::~PeerStoreReceiver() = default;
PeerStoreRoad::~PeerStoreRoad() = default;

}  // namespace machine
}  // namespace engine
