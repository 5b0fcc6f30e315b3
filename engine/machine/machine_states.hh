#pragma once
// The states of the transfer machines and the names they go by.
//
// A state's name is what the logs show and what a machine's resume record
// keeps (machine.state in the transaction's working folder): a machine
// restarted after an upgrade finds its state by the name an older engine
// wrote, so a name once given stays as it is.

namespace engine {
namespace machine {

/// The states every machine has, made by the base in this order.
enum class CommonState {
  fresh,      ///< shows the transaction as fresh
  cancel,     ///< records the canceled status
  end,        ///< sets and announces the final state
  fail,       ///< records and reports the failure
  finished,   ///< records the finished status
  reject,     ///< records the rejected status
  transfer,   ///< the machine's own transfer work
  pausing,    ///< tells the service of the pause
  resumable,  ///< tells the service the transfer goes on
  paused,     ///< shows the transaction as paused
};

/// The states a send to a person has beside the common ones.
enum class PeerSendState {
  create,        ///< creates the transaction with the service, once
  registration,  ///< registers the files and keys of the created transaction
  await,         ///< waits for the recipient to accept, reject or take the stored copy
};

/// The states a reception from a person has beside the common ones.
enum class PeerReceiveState {
  waiting,  ///< follows the service's record until the user decides
  accept,   ///< tells the service of the acceptance, looks up a stored copy
};

/// The states a reception through the storage only has beside the common
/// ones.
enum class CloudReceiveState {
  upload_wait,    ///< waits for the sender's upload into the storage
  decision_wait,  ///< waits for the user to accept or reject
  accepting,      ///< tells the service of the acceptance
};

/// The states a link has beside the common ones.
enum class LinkSendState {
  create,        ///< creates the link with the service
  registration,  ///< registers the link's contents (one link at a time)
};

/// The states the built-in sender's reception has beside the common ones.
enum class BuiltinReceiveState {
  decision_wait,  ///< waits for the user to accept or reject
  accepting,      ///< the user accepted; the simulated exchange follows
};

/// A state's name: what the logs show and the resume record keeps.
const char* state_name(CommonState state);
const char* state_name(PeerSendState state);
const char* state_name(PeerReceiveState state);
const char* state_name(CloudReceiveState state);
const char* state_name(LinkSendState state);
const char* state_name(BuiltinReceiveState state);

}  // namespace machine
}  // namespace engine
