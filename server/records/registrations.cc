// Registrations of the service's polymorphic records, by their wire names.

#include "server/records/link_transaction.hh"
#include "server/records/location.hh"
#include "server/records/peer_transaction.hh"
#include "server/wire_names.hh"
#include "vimo/serialization/class_registry.hh"

namespace server {

namespace {

using vimo::serialization::TypeRegistration;
namespace type_name = wire::type_name;

// Transactions are read through their common base; each kind is also
// registered under itself, so that a record written as its own class
// carries its name.
const TypeRegistration<Transaction, PeerTransaction> peer_as_transaction(
    type_name::peer_transaction);
const TypeRegistration<Transaction, LinkTransaction> link_as_transaction(
    type_name::link_transaction);
const TypeRegistration<PeerTransaction, PeerTransaction> peer_transaction(
    type_name::peer_transaction);
const TypeRegistration<LinkTransaction, LinkTransaction> link_transaction(
    type_name::link_transaction);

const TypeRegistration<TransferLocation, RequestLocation> request_location(
    type_name::request_location);
const TypeRegistration<TransferLocation, SimpleLocation> simple_location(
    type_name::simple_location);

}  // namespace

}  // namespace server
