#pragma once
// engine/transactions/: one transaction of the user with its snapshot, its
// choice of machine and its status names; what it asks of the State.
//
// The transfer in which the built-in sender gives the user files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/transactions/transaction.hh"

namespace server {
class PeerTransaction;
class User;
}  // namespace server

namespace engine {

/// BuiltinTransaction is an incoming transfer from the built-in sender:
/// its server record is made up locally, and its machine takes the files
/// from a local path. Accepting it asks nothing of the server.
class BuiltinTransaction : public Transaction {
 public:
  /// `files` is a file or folder; a missing one gives a record in status 7
  /// with a placeholder name instead of failing.
  BuiltinTransaction(TransactionHost& state, std::uint32_t id, const server::User& sender,
                     const std::string& files, std::int64_t delay);
  ~BuiltinTransaction() override;
  /// Accepts, and tells the machine that the sender is online and reachable.
  void accept() override;
  /// The names the offer shows and the local paths they come from.
  void list_files(std::vector<std::string>& names, std::vector<std::string>& paths) const;

  std::shared_ptr<server::PeerTransaction> peer_record;
};

/// The made-up record of a built-in transfer of `files`.
std::shared_ptr<server::PeerTransaction> builtin_record(TransactionHost& state,
                                                        const server::User& sender,
                                                        const std::string& files);

}  // namespace engine
