#pragma once
// The service's record of a transaction that shares files as a link.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional.hpp>

#include "server/records/transaction.hh"

namespace server {

/// LinkTransaction is a transaction that shares files as a link. Every
/// member but `option_flag`, `end_reason` and `end_device` is required when
/// reading; `local_text` never travels.
class LinkTransaction : public Transaction {
 public:
  using File = std::pair<std::string, std::int64_t>;

  LinkTransaction();
  /// Reads the record; raises vimo::serialization::Error for a missing or
  /// ill-typed member.
  explicit LinkTransaction(vimo::serialization::Serializer& serializer);
  LinkTransaction(const LinkTransaction&) = default;
  LinkTransaction& operator=(const LinkTransaction&) = default;
  ~LinkTransaction() override;

  void serialize(vimo::serialization::Serializer& serializer) override;
  void print(std::ostream& out) const override;
  /// The sum of the file sizes.
  std::int64_t total_size() const;

  std::uint32_t count_a = 0;
  std::string local_text;
  std::vector<File> files;
  std::string text_a;
  std::string text_b;
  std::string text_c;
  std::string text_d;
  boost::optional<bool> option_flag;
};

}  // namespace server
