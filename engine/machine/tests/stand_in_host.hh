#pragma once
// A client state of the test's own for the transfer machines: what they ask
// of the State, without a State.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/filesystem.hpp>

#include "crypto/identity/identity.hh"
#include "crypto/identity/key_record.hh"
#include "crypto/identity/user_keys.hh"
#include "engine/config/configuration.hh"
#include "engine/records.hh"
#include "engine/reports/notification_queue.hh"
#include "engine/transactions/transaction_host.hh"
#include "net/peer/peer_directory.hh"
#include "sched/sync/counter.hh"
#include "sched/sync/mutex.hh"
#include "server/client/client.hh"
#include "server/records/device.hh"
#include "server/records/link_transaction.hh"
#include "server/records/peer_transaction.hh"
#include "server/records/user.hh"
#include "vimo/core/exception.hh"

namespace engine_test {

/// A loopback port nobody listens on: a request to it is refused at once,
/// which the machines take as a service that is down for now.
inline std::uint16_t closed_port() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(probe);
  return ntohs(address.sin_port);
}

/// StandInHost is the client state as a transaction and its machine see
/// it, kept by the test: a session of the user "me" on a device of its own
/// in a temporary home, the users the test names, an event queue whose
/// events the test reads, a synchronisation that holds the records the
/// test gives it, and a service client whose requests are refused (the
/// service is down). Each record the interface would be shown is kept.
///
/// Make it and its transactions in a coroutine; engine thread only.
class StandInHost : public engine::TransactionHost {
 public:
  explicit StandInHost(const boost::filesystem::path& home)
      : config_(false, false, 0, (home / "Downloads").string(), (home / "home").string(),
                (home / "data").string()),
        client_("http", "127.0.0.1", closed_port()),
        identity_(crypto::Bytes::Blank{}) {
    self_.id = "me";
    self_.name = "Me";
    device_.id = vimo::UUID::random();
    client_.logged_in = true;
    for (const char* key : {"me", "bob"}) users_[key] = server::User(key, key, "", "ok", {}, "");
    queue_.set_handler([this](const engine::Event& event) { events.push_back(event); });
    queue_.start();
  }
  ~StandInHost() override { queue_.finish(); }

  // machine::MachineHost.
  server::Client& require_logged_in(bool) override { return client_; }
  bool has_session() const override { return true; }
  const server::Self& session_user() const override { return self_; }
  server::Device& current_device() override { return device_; }
  crypto::KeyRecord& device_passport() override { return passport_; }
  crypto::UserKeys& user_identity() override { return keys_; }
  server::User& find_or_fetch(const std::string& key, bool) override {
    auto found = users_.find(key);
    if (found == users_.end()) throw vimo::Error("the stand-in knows no user " + key);
    return found->second;
  }
  server::User& store_user(const server::User& record, bool, bool) override {
    return users_[record.id] = record;
  }
  engine::NotificationQueue* event_queue() override { return &queue_; }
  const engine::Configuration& configuration() const override { return config_; }
  const std::string& download_folder() const override { return config_.download_directory; }
  sched::Counter& creations_pending() override { return creations_; }
  sched::Mutex& link_registration() override { return link_lock_; }
  std::shared_ptr<net::PeerDirectory> peer_directory() override { return directory_; }
  engine::machine::LocalCopySettings local_copy_settings() const override { return {false, 0}; }
  const std::unordered_map<std::string, std::string>& account_features() const override {
    return features_;
  }

  // TransactionHost.
  engine::PeerTransaction peer_transaction_record(std::uint32_t id,
                                                  const server::PeerTransaction& record,
                                                  std::int32_t status) override {
    return engine::PeerTransaction(id, status, 0, record.sender_device_id, 0,
                                   record.recipient_device_id, 0, record.files, record.number_2,
                                   false, "", {}, record.id);
  }
  engine::LinkTransaction link_transaction_record(std::uint32_t id,
                                                  const server::LinkTransaction& record,
                                                  std::int32_t status) override {
    std::string title;
    return engine::LinkTransaction(id, title, 0, boost::none, boost::none, 0, 0, status,
                                   record.sender_device_id, "", record.id, false);
  }
  void deliver(const engine::PeerTransaction& record) override { shown.push_back(record.state); }
  void deliver(const engine::LinkTransaction& record) override { shown.push_back(record.state); }
  bool account_synchronized() const override { return true; }
  const server::PeerTransaction* synchronized_peer(const std::string& server_id) const override {
    auto found = synchronized.find(server_id);
    return found == synchronized.end() ? nullptr : &found->second;
  }
  const crypto::Identity& device_identity() const override { return identity_; }

  /// The transactions folder of the signed-in user.
  boost::filesystem::path transactions_folder() const {
    return config_.transactions_directory(self_.id);
  }

  /// The records the synchronisation with the service returned, by id.
  std::map<std::string, server::PeerTransaction> synchronized;
  /// The states of the records the interface was shown, in order.
  std::vector<std::int32_t> shown;
  /// The events the queue handed on, in order.
  std::vector<engine::Event> events;

 private:
  engine::Configuration config_;
  server::Client client_;
  server::Self self_;
  server::Device device_;
  crypto::KeyRecord passport_;
  crypto::UserKeys keys_;
  crypto::Identity identity_;
  std::map<std::string, server::User> users_;
  engine::NotificationQueue queue_;
  sched::Counter creations_;
  sched::Mutex link_lock_;
  std::shared_ptr<net::PeerDirectory> directory_ = std::make_shared<net::PeerDirectory>();
  std::unordered_map<std::string, std::string> features_;
};

}  // namespace engine_test
