#pragma once
// What a transaction keeps on disk to continue after a restart.
#include <list>
#include <memory>
#include <ostream>
#include <string>

#include <boost/optional.hpp>

#include "vimo/core/printable.hh"

namespace server {
class Transaction;
}
namespace vimo {
namespace serialization {
class Serializer;
}
}  // namespace vimo

namespace engine {

/// TransactionSnapshot is the part of a transaction that only this device
/// knows, with the server's record as last seen; written as JSON into the
/// transaction's snapshot file.
class TransactionSnapshot : public vimo::Printable {
 public:
  TransactionSnapshot(bool sent_here, std::shared_ptr<server::Transaction> record, bool prepared,
                      const boost::optional<std::list<std::string>>& files,
                      const boost::optional<std::string>& message,
                      const boost::optional<std::string>& upload_session);
  /// Reads a snapshot; raises the serializer's errors for one that does
  /// not decode, and vimo::Error for one without a record.
  explicit TransactionSnapshot(vimo::serialization::Serializer& serializer);
  void serialize(vimo::serialization::Serializer& serializer);
  void print(std::ostream& out) const override;

  bool sent_here = false;
  std::shared_ptr<server::Transaction> record;
  boost::optional<std::list<std::string>> files;
  boost::optional<std::string> message;
  boost::optional<std::string> upload_session;
  bool prepared = false;
  /// Why the transaction failed or ended, for a person; absent in older
  /// snapshots.
  boost::optional<std::string> reason;
};

}  // namespace engine
