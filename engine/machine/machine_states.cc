/*
 * Gives each state its fixed text through one overload per enumeration, picked by the argument's
 * type. The text is not always the enumerator's spelling: CommonState::fresh gives "new" and
 * PeerSendState::registration gives "register", so renaming an enumerator must leave its string
 * alone. The strings are literals, so a caller may keep the pointer and never frees it.
 */
#include "engine/machine/machine_states.hh"

namespace engine {
namespace machine {

namespace {
/// The name of a value outside its enumeration.
constexpr const char* unnamed = "unknown";
}  // namespace

const char* state_name(CommonState state) {
  switch (state) {
    case CommonState::fresh:
      return "new";
    case CommonState::cancel:
      return "cancel";
    case CommonState::end:
      return "end";
    case CommonState::fail:
      return "fail";
    case CommonState::finished:
      return "finished";
    case CommonState::reject:
      return "reject";
    case CommonState::transfer:
      return "transfer";
    case CommonState::pausing:
      return "pausing";
    case CommonState::resumable:
      return "resumable";
    case CommonState::paused:
      return "paused";
  }
  // Reached only by a value that matches no case, such as an integer cast to the enumeration.
  // Without a default label, a compiler that checks switches can warn when a new state has no
  // case.
  return unnamed;
}

const char* state_name(PeerSendState state) {
  switch (state) {
    case PeerSendState::create:
      return "create";
    case PeerSendState::registration:
      return "register";
    case PeerSendState::await:
      return "await";
  }
  return unnamed;
}

const char* state_name(PeerReceiveState state) {
  switch (state) {
    case PeerReceiveState::waiting:
      return "waiting";
    case PeerReceiveState::accept:
      return "accept";
  }
  return unnamed;
}

const char* state_name(CloudReceiveState state) {
  switch (state) {
    case CloudReceiveState::upload_wait:
      return "await upload";
    case CloudReceiveState::decision_wait:
      return "await decision";
    case CloudReceiveState::accepting:
      return "accepting";
  }
  return unnamed;
}

const char* state_name(LinkSendState state) {
  switch (state) {
    case LinkSendState::create:
      return "create link";
    case LinkSendState::registration:
      return "register link";
  }
  return unnamed;
}

// Both texts also occur for CloudReceiveState, so a name tells a state only together with the kind
// of machine.
const char* state_name(BuiltinReceiveState state) {
  switch (state) {
    case BuiltinReceiveState::decision_wait:
      return "await decision";
    case BuiltinReceiveState::accepting:
      return "accepting";
  }
  return unnamed;
}

}  // namespace machine
}  // namespace engine
