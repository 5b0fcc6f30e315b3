// The build without a store road: the peer machines go directly only.
// The store road's own file replaces this one in the build.
#include "engine/machine/peer_store_road.hh"

namespace engine {
namespace transfer {

std::unique_ptr<PeerStoreRoad> make_peer_store_road(State&) { return nullptr; }

}  // namespace transfer
}  // namespace engine
