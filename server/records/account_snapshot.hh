#pragma once
// server/records/: the service's records: users, devices, transactions, locations, snapshots.
// The whole account state, as the service hands it over after sign-in.

#include <string>
#include <unordered_map>
#include <vector>

#include "server/records/device.hh"
#include "server/records/link_transaction.hh"
#include "server/records/peer_transaction.hh"
#include "server/records/user.hh"
#include "server/records/watched_record.hh"
#include "vimo/serialization/serializer.hh"

namespace server {

/// AccountSnapshot is the account's users, transactions, links, devices,
/// pairs and watched record. Its transactions are keyed by identifier: the
/// first of the `transactions` list with an identifier wins, and an entry
/// of `transaction_updates` replaces it (or adds it).
struct AccountSnapshot {
  AccountSnapshot();
  /// Reads the snapshot; raises vimo::serialization::Error when a member is
  /// missing or ill-typed.
  explicit AccountSnapshot(vimo::serialization::Serializer& serializer);
  /// Reads every member (see the class comment for the transactions).
  void read_all(vimo::serialization::Serializer& serializer);
  /// Writes the snapshot: the transactions in `transactions`, none in
  /// `transaction_updates`.
  void write_all(vimo::serialization::Serializer& serializer);

  WatchedRecord watched;
  std::vector<User> users;
  std::unordered_map<std::string, PeerTransaction> transactions;
  std::vector<LinkTransaction> links;
  std::vector<Device> devices;
  std::vector<TextPair> pairs;
};

}  // namespace server
