// Transactions and changes the server reports.
#include "engine/state/session_slice.hh"
#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "sched/core/wait.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transaction_updates");

namespace engine {

void State::merge_peer_transactions(
    const std::unordered_map<std::string, server::PeerTransaction>& list, bool quiet) {
  if (!vimo::os::getenv(texts::env_no_peer_merge, "").empty()) {
    VIMO_ERROR("%s: %s is set: the server's transfers are not merged", *this,
               texts::env_no_peer_merge);
    return;
  }
  VIMO_LOG(2, "%s: merging %s transfers", *this, list.size());
  SessionSlice slice(*this);
  for (const auto& [server_id, record] : list) {
    if (!slice.step()) {
      VIMO_LOG(2, "%s: the session ended while its transfers were merged", *this);
      return;
    }
    if (Transaction* known = find_transaction(record.id)) {
      VIMO_LOG(2, "%s: updating %s", *this, *known);
      known->update(std::make_shared<server::PeerTransaction>(record));
      continue;
    }
    VIMO_LOG(2, "%s: new transfer %s", *this, record.id);
    find_or_fetch(record.sender_id, true);
    find_or_fetch(record.recipient_id, true);
    const auto& sets = transaction_final_statuses();
    bool mine = session_user().id == record.sender_id;
    bool final = (mine ? sets.sender : sets.recipient).count(record.status) != 0;
    std::uint32_t id = next_transaction_id();
    auto transaction = std::make_unique<Transaction>(
        *this, id, std::make_shared<server::PeerTransaction>(record), identity, final, quiet);
    transactions.emplace(id, std::move(transaction));
  }
}

void State::merge_link_transactions(const std::vector<server::LinkTransaction>& list, bool quiet) {
  if (!vimo::os::getenv(texts::env_no_link_merge, "").empty()) {
    VIMO_WARNING("%s: %s is set: the server's links are not merged", *this,
                 texts::env_no_link_merge);
    return;
  }
  VIMO_LOG(2, "%s: merging %s links", *this, list.size());
  SessionSlice slice(*this);
  for (const server::LinkTransaction& record : list) {
    if (!slice.step()) {
      VIMO_LOG(2, "%s: the session ended while its links were merged", *this);
      return;
    }
    if (Transaction* known = find_transaction(record.id)) {
      known->update(std::make_shared<server::LinkTransaction>(record));
      continue;
    }
    VIMO_LOG(2, "%s: new link %s", *this, record.id);
    bool final = transaction_final_statuses().sender.count(record.status) != 0;
    std::uint32_t id = next_transaction_id();
    auto transaction = std::make_unique<Transaction>(
        *this, id, std::make_shared<server::LinkTransaction>(record), identity, final, quiet);
    transactions.emplace(id, std::move(transaction));
  }
}

void State::on_transaction_update(const std::shared_ptr<server::Transaction>& record) {
  VIMO_LOG(2, "%s: transaction event for %s", *this, record->id);
  if (record->id.empty()) {
    VIMO_WARNING("%s: transaction event without a server id dropped", *this);
    return;
  }
  VIMO_LOG(4, "%s: %s", *this, *record);
  if (!pending_creations.zero()) {
    VIMO_LOG(1, "%s: waiting for transactions being created", *this);
    sched::wait(pending_creations);
  }
  if (Transaction* known = find_transaction(record->id)) {
    VIMO_LOG(2, "%s: updating %s", *this, *known);
    try {
      known->update(record);
    } catch (const vimo::Exception& e) {
      VIMO_WARNING("%s: update of %s dropped: %s", *this, *known, e.what());
    }
    return;
  }
  VIMO_LOG(2, "%s: new transaction %s", *this, record->id);
  std::uint32_t id = next_transaction_id();
  try {
    auto transaction = std::make_unique<Transaction>(*this, id, record, identity, false, false);
    if (auto peer = std::dynamic_pointer_cast<server::PeerTransaction>(record)) {
      // Not listed yet: the reason it took from the service's record is
      // handed on here.
      PeerTransaction shown = peer_transaction_record(id, *peer, transaction->status);
      shown.reason = transaction->reason;
      shown.refusal = transaction->refusal;
      deliver(shown);
    } else if (auto link = std::dynamic_pointer_cast<server::LinkTransaction>(record))
      deliver(link_transaction_record(id, *link, transaction->status));
    transactions.emplace(id, std::move(transaction));
  } catch (const vimo::Exception& e) {
    VIMO_WARNING("%s: cannot take over %s: %s", *this, record->id, e.what());
    try {
      if (std::dynamic_pointer_cast<server::PeerTransaction>(record))
        require_logged_in(true).update_transaction(record->id, server::status_failed,
                                                   vimo::UUID(device_id), "", boost::none);
      else
        require_logged_in(true).update_transaction_progress(
            record->id, 0.0, std::int32_t(server::status_failed), boost::none);
    } catch (const vimo::Exception& report) {
      VIMO_ERROR("%s: cannot report %s as failed: %s", *this, record->id, report.what());
    }
  }
}

void State::apply_transaction_flag(const std::string& server_id, bool flag) {
  Transaction* transaction = find_transaction(server_id);
  if (!transaction) {
    VIMO_WARNING("%s: flag for unknown transaction %s dropped", *this, server_id);
    return;
  }
  if (flag)
    transaction->flag_barrier.open();
  else
    transaction->flag_barrier.close();
}

void State::on_transaction_endpoints(const std::string& server_id, bool available,
                                     const machine::Endpoints& local,
                                     const machine::Endpoints& external) {
  VIMO_LOG(2, "%s: peer of %s %savailable", *this, server_id, available ? "" : "not ");
  Transaction* transaction = find_transaction(server_id);
  if (!transaction) {
    VIMO_WARNING("%s: endpoints for unknown transaction %s dropped", *this, server_id);
    return;
  }
  if (available)
    transaction->peer_available(local, external);
  else
    transaction->peer_unavailable();
}

}  // namespace engine
