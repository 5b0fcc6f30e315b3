#include "server/records/account_snapshot.hh"

#include "server/wire_names.hh"
#include "vimo/core/assert.hh"

namespace server {

namespace key = wire::key;
using vimo::serialization::Serializer;

namespace {
/// Buckets of an empty transaction map.
constexpr std::size_t initial_transactions = 10;
}  // namespace

AccountSnapshot::AccountSnapshot() : transactions(initial_transactions) {
  transactions.max_load_factor(1.0);
}

AccountSnapshot::AccountSnapshot(Serializer& serializer) : AccountSnapshot() {
  read_all(serializer);
}

void AccountSnapshot::read_all(Serializer& serializer) {
  VIMO_ASSERT(serializer.in());
  transactions.clear();
  std::vector<PeerTransaction> read;
  serializer.serialize(key::transactions, read);
  for (PeerTransaction& transaction : read) transactions.emplace(transaction.id, transaction);
  read.clear();
  serializer.serialize(key::transaction_updates, read);
  for (PeerTransaction& update : read) transactions[update.id] = update;
  serializer.serialize(key::links, links);
  serializer.serialize(key::users, users);
  serializer.serialize(key::devices, devices);
  serializer.serialize(key::pairs, pairs);
  serializer.serialize(key::watched, watched);
}

void AccountSnapshot::write_all(Serializer& serializer) {
  VIMO_ASSERT(serializer.out());
  std::vector<PeerTransaction> list;
  for (auto& entry : transactions) list.push_back(entry.second);
  std::vector<PeerTransaction> updates;
  serializer.serialize(key::transactions, list);
  serializer.serialize(key::transaction_updates, updates);
  serializer.serialize(key::links, links);
  serializer.serialize(key::users, users);
  serializer.serialize(key::devices, devices);
  serializer.serialize(key::pairs, pairs);
  serializer.serialize(key::watched, watched);
}

}  // namespace server
