#pragma once
// The check that someone is signed in, for the entries that need it.
#include "engine/error.hh"
#include "engine/facade/frame/texts.hh"
#include "engine/state/state.hh"

namespace engine {
namespace api {
namespace detail {

/// The signed-in user's record; raises engine::Error with the not-signed-in
/// code (never an assertion) when nobody is signed in.
inline const server::Self& require_session(State& state) {
  if (!state.session || !state.client.logged_in)
    throw engine::Error(texts::no_session, codes::not_logged_in);
  return *state.session;
}

}  // namespace detail
}  // namespace api
}  // namespace engine
