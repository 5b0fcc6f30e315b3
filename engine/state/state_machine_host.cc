// The State as the host of the transactions and their machines: the members
// they read, behind the calls of TransactionHost and machine::MachineHost.
#include "engine/state/state.hh"

#include "net/peer/peer_directory.hh"

namespace engine {

bool State::has_session() const { return session != nullptr; }

NotificationQueue* State::event_queue() { return queue.get(); }

const Configuration& State::configuration() const { return config; }

const std::string& State::download_folder() const { return download_directory; }

sched::Counter& State::creations_pending() { return pending_creations; }

sched::Mutex& State::link_registration() { return link_lock; }

std::shared_ptr<net::PeerDirectory> State::peer_directory() {
  if (!peer_servers) peer_servers = std::make_shared<net::PeerDirectory>();
  return peer_servers;
}

machine::LocalCopySettings State::local_copy_settings() const {
  return {settings.option_enabled, settings.option_value};
}

const std::unordered_map<std::string, std::string>& State::account_features() const {
  return features;
}

bool State::account_synchronized() const { return sync_result != nullptr; }

const crypto::Identity& State::device_identity() const { return identity; }

}  // namespace engine
