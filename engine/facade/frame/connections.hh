#pragma once
// engine/facade/frame/: what every entry runs in: handle, callbacks, refusals.
//
// What the facade keeps for the one engine: the interface's signal
// connections, kept until the engine goes, and the events waiting for it.
#include <boost/signals2/connection.hpp>

namespace engine {
namespace api {
namespace detail {

/// Keeps a connection of the interface until the engine goes. Engine thread.
void keep_connection(boost::signals2::connection connection);
/// Disconnects every kept connection. Engine thread.
void drop_connections();
/// Forgets the kept connections without touching them (after the engine
/// thread ended). Any thread.
void forget_connections();
/// Drops the events waiting for the interface. Any thread.
void forget_events();

}  // namespace detail
}  // namespace api
}  // namespace engine
