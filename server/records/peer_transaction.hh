#pragma once
// The service's record of a transaction that sends files to another user.

#include <cstdint>
#include <list>
#include <string>

#include <boost/optional.hpp>

#include "server/records/transaction.hh"

namespace server {

/// PeerEndpoint names one device of one user.
struct PeerEndpoint {
  PeerEndpoint() = default;
  PeerEndpoint(const std::string& user_id, const vimo::UUID& device_id);
  explicit PeerEndpoint(vimo::serialization::Serializer& serializer);
  void serialize(vimo::serialization::Serializer& serializer);
  bool operator==(const PeerEndpoint& other) const;

  std::string user_id;
  vimo::UUID device_id;
};

/// PeerTransaction is a transaction from one user's device to another
/// user's device. Reading tolerates a missing `has_extra`, `peer_endpoint`,
/// `flag_2`, `flag_3`, `end_reason` and `end_device`; every other member is
/// required.
class PeerTransaction : public Transaction {
 public:
  PeerTransaction();
  /// A new outgoing transaction, without identifier, status 0.
  PeerTransaction(const std::string& sender_id, std::string text_1,
                  const vimo::UUID& sender_device_id, std::string recipient_id);
  /// Reads the record; raises vimo::serialization::Error for a missing or
  /// ill-typed required member.
  explicit PeerTransaction(vimo::serialization::Serializer& serializer);
  PeerTransaction(const PeerTransaction&) = default;
  PeerTransaction& operator=(const PeerTransaction&) = default;
  ~PeerTransaction() override;

  void serialize(vimo::serialization::Serializer& serializer) override;
  void print(std::ostream& out) const override;

  std::list<std::string> files;
  bool flag_1 = false;
  std::int64_t number_1 = 0;
  std::string text_4;
  std::string recipient_id;
  std::string text_2;
  vimo::UUID recipient_device_id;
  std::string text_3;
  std::string text_1;
  boost::optional<std::string> extra;
  std::int64_t number_2 = 0;
  PeerEndpoint peer_endpoint;
  bool flag_2 = false;
  bool flag_3 = false;
};

}  // namespace server
