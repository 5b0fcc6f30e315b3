/*
 * Converts the locally kept state of a transaction to and from its stored form. One serialize()
 * serves both directions: the reading constructor runs it over default-initialised members and
 * then insists on a record, while a snapshot built from values is written through the same list of
 * names.
 */
#include "engine/transactions/transaction_snapshot.hh"

#include "server/records/transaction.hh"
#include "vimo/core/exception.hh"
#include "vimo/serialization/serializer.hh"

namespace engine {

namespace names {
// These are the member names in the stored snapshot and differ from the fields in places: the
// record is under "data", sent_here under "sender". Changing one makes snapshots already on disk
// unreadable or incomplete.
constexpr const char* record = "data";
constexpr const char* sent_here = "sender";
constexpr const char* files = "files";
constexpr const char* message = "message";
constexpr const char* prepared = "prepared";
constexpr const char* upload_session = "upload_session";
constexpr const char* reason = "reason";
}  // namespace names

// Leaves reason unset; a caller that has one assigns it afterwards.
TransactionSnapshot::TransactionSnapshot(bool sent_here_,
                                         std::shared_ptr<server::Transaction> record_,
                                         bool prepared_,
                                         const boost::optional<std::list<std::string>>& files_,
                                         const boost::optional<std::string>& message_,
                                         const boost::optional<std::string>& upload_session_)
    : sent_here(sent_here_),
      record(std::move(record_)),
      files(files_),
      message(message_),
      upload_session(upload_session_),
      prepared(prepared_) {}

TransactionSnapshot::TransactionSnapshot(vimo::serialization::Serializer& serializer) {
  serialize(serializer);
  // A null record can decode without an error, so it is refused here, before anyone dereferences
  // it.
  if (!record) throw vimo::Error("transaction snapshot without a record");
}

void TransactionSnapshot::serialize(vimo::serialization::Serializer& s) {
  s.serialize(names::record, record);
  s.serialize(names::sent_here, sent_here);
  s.serialize(names::files, files);
  s.serialize(names::message, message);
  s.serialize(names::prepared, prepared);
  s.serialize(names::upload_session, upload_session);
  s.serialize(names::reason, reason);
}

// Absent parts are left out: files a and b with session s print as "Snapshot(files: [a, b] upload
// session: s)".
void TransactionSnapshot::print(std::ostream& out) const {
  out << "Snapshot(";
  if (files) {
    out << "files: [";
    bool first = true;
    for (const auto& f : *files) {
      out << (first ? "" : ", ") << f;
      first = false;
    }
    out << "]";
  }
  if (upload_session) out << " upload session: " << *upload_session;
  out << ")";
}

}  // namespace engine
