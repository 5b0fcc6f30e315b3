#pragma once
// What the transfer machines ask of the client state that runs them.
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/machine/local_copy.hh"

namespace crypto {
class KeyRecord;
class UserKeys;
}  // namespace crypto
namespace net {
class PeerDirectory;
}  // namespace net
namespace sched {
class Counter;
class Mutex;
}  // namespace sched
namespace server {
class Client;
class Device;
class Self;
class User;
}  // namespace server

namespace engine {
class Configuration;
class NotificationQueue;
namespace machine {

/// MachineHost is the client state as the transfer machines see it: the
/// session, this device and its keys, users, the event queue, the
/// configuration and the few settings a machine reads. The State
/// implements it; a machine reaches it through its transaction.
///
/// Engine thread only.
class MachineHost {
 public:
  virtual ~MachineHost();

  /// The signed-in session's server client; without a session, Error -101
  /// when `required`, else the client as it is.
  virtual server::Client& require_logged_in(bool required) = 0;
  /// Whether a session is up.
  virtual bool has_session() const = 0;
  /// The signed-in user's record; asserts a session.
  virtual const server::Self& session_user() const = 0;
  /// This device's record in the session.
  virtual server::Device& current_device() = 0;
  /// This device's signed key record, and the signed-in user's keys.
  virtual crypto::KeyRecord& device_passport() = 0;
  virtual crypto::UserKeys& user_identity() = 0;
  /// The user of `key`, asked of the service when unknown and `fetch`.
  virtual server::User& find_or_fetch(const std::string& key, bool fetch) = 0;
  /// Keeps the service's record of a user, telling the interface when
  /// `notify`, as a contact when `contact`.
  virtual server::User& store_user(const server::User& record, bool notify, bool contact) = 0;
  /// The queue the machines' events go to, or null when there is none.
  virtual NotificationQueue* event_queue() = 0;
  virtual const Configuration& configuration() const = 0;
  /// Where received files go.
  virtual const std::string& download_folder() const = 0;
  /// Counts the transactions being created with the service.
  virtual sched::Counter& creations_pending() = 0;
  /// Serializes the registration of links' contents with the service.
  virtual sched::Mutex& link_registration() = 0;
  /// The peer servers of this device's transfers, through which a peer
  /// that dials the server of one transfer reaches another's.
  virtual std::shared_ptr<net::PeerDirectory> peer_directory() = 0;
  /// The settings of the local copy a link upload keeps.
  virtual LocalCopySettings local_copy_settings() const = 0;
  /// The account's settings from the service (the stored copy's limit
  /// and delay among them).
  virtual const std::unordered_map<std::string, std::string>& account_features() const = 0;
};

}  // namespace machine
}  // namespace engine
