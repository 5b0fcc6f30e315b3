// Which transfer machine a restored or reloaded transaction gets.
#include "engine/person_reasons.hh"
#include "engine/texts.hh"
#include "engine/transactions/machines.hh"
#include "engine/transactions/transaction.hh"
#include "engine/transactions/transaction_host.hh"
#include "server/client/client.hh"
#include "server/records/device.hh"
#include "server/records/link_transaction.hh"
#include "server/records/peer_transaction.hh"
#include "server/records/user.hh"
#include "vimo/core/backtrace.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.Transaction.choice");

namespace engine {

namespace {

// A reason set here also stops take_recorded_reason() from replacing it, as that method leaves a
// non-empty reason alone.
constexpr const char* reason_interrupted_send = "interrupted on this device: sending again";
constexpr const char* reason_interrupted_link = "interrupted on this device: uploading again";

}  // namespace

// Chooses from the server's record alone, comparing its sender, recipient and sending device with
// this session. For user u1 on device d1: u1/d1 to u2 is an interrupted send, u1/d2 to u1 a
// receive, u1/d2 to u2 a send made elsewhere, and u2 to u1 a receive whose kind has_extra decides.
// One record can meet several tests, so their order matters.
void Transaction::choose_restored_machine(bool quiet) {
  if (detached) {
    VIMO_LOG(3, "%s: detached, no machine", *this);
    // A quiet call skips only this delivery. The reason is still taken, and taken first, so that
    // the announcement finds it filled.
    if (!quiet) deliver_record();
    take_recorded_reason();
    announce_reason();
    return;
  }
  const std::string& me = owner->session_user().id;
  const vimo::UUID& this_device = owner->current_device().id;
  if (auto peer = std::dynamic_pointer_cast<server::PeerTransaction>(record)) {
    bool from_me = me == peer->sender_id;
    bool to_me = me == peer->recipient_id;
    bool cloud = peer->has_extra;
    // Tested before the sending device: a record in this status sent from here would otherwise
    // count as interrupted and be sent again.
    if (from_me && cloud && peer->status == server::status_finished_stored) {
      VIMO_LOG(2, "%s: rejected cloud transfer of mine, no machine", *this);
      return;
    }
    // Stands before the from_me && to_me case, so that a transfer to myself made on this very
    // device is sent again and not received by its own sender.
    if (from_me && this_device == peer->sender_device_id) {
      VIMO_WARNING("%s: sent from here and interrupted", *this);
      reason = reason_interrupted_send;
      transfer_machine =
          std::make_unique<machine::PeerSendMachine>(*this, id, record, identity, true);
    } else if (from_me && to_me) {
      if (cloud) VIMO_WARNING("%s: to myself through the storage, receiving directly", *this);
      transfer_machine = std::make_unique<machine::PeerReceiveMachine>(*this, id, record);
    } else if (from_me) {
      VIMO_LOG(3, "%s: sent from another device of mine", *this);
      transfer_machine =
          std::make_unique<machine::PeerSendMachine>(*this, id, record, identity, false);
    } else if (to_me) {
      owner->find_or_fetch(peer->sender_id, true);
      if (cloud) {
        transfer_machine = std::make_unique<machine::CloudReceiveMachine>(*this, id, record);
      } else {
        VIMO_LOG(3, "%s: receiving from the sending device", *this);
        transfer_machine = std::make_unique<machine::PeerReceiveMachine>(*this, id, record);
      }
    }
    // Also reached when the user is neither sender nor recipient, in which case no machine was
    // made.
    post_save();
  } else if (std::dynamic_pointer_cast<server::LinkTransaction>(record)) {
    // Either condition is enough: a link of another device, or one already finished, gets a
    // machine with false as its last argument, and nothing is marked as interrupted.
    if (this_device != record->sender_device_id || record->status == server::status_finished) {
      transfer_machine = std::make_unique<machine::LinkSendMachine>(*this, id, record, false);
      deliver_record();
      post_save();
    } else {
      VIMO_WARNING("%s: link made here and interrupted", *this);
      reason = reason_interrupted_link;
      transfer_machine = std::make_unique<machine::LinkSendMachine>(*this, id, record, true);
    }
  } else {
    VIMO_ERROR("%s: unknown record kind %s", *this, vimo::demangle(typeid(*record).name()));
  }
}

// Works from what this device kept (sent_here, files, message) as well as from the record. The
// steps depend on each other: the record is brought up to date first, then tested for being over,
// and only then does the role of this device pick the machine. A send can resume with its own file
// list here, which choose_restored_machine() never uses.
void Transaction::choose_reloaded_machine() {
  if (auto peer = std::dynamic_pointer_cast<server::PeerTransaction>(record)) {
    const std::string& me = owner->session_user().id;
    // The lookup in the synchronisation result below means something only once there is such a
    // result.
    VIMO_ASSERT(owner->account_synchronized());
    if (peer->has_extra && peer->status == server::status_finished_stored &&
        (sent_here || me == peer->sender_id)) {
      VIMO_LOG(2, "%s: rejected cloud transfer, no machine", *this);
      return;
    }
    // A record without a server id cannot be looked up, so it is used as it was kept.
    if (!peer->id.empty()) {
      Record fresh;
      // The synchronisation result is asked first and spares a request to the service. Its record
      // is copied, so that the transaction holds one of its own and no pointer into that result.
      if (const server::PeerTransaction* known = owner->synchronized_peer(peer->id))
        fresh = std::make_shared<server::PeerTransaction>(*known);
      else
        fresh = std::make_shared<server::PeerTransaction>(
            owner->require_logged_in(true).fetch_peer_transaction(peer->id));
      update(fresh);
    }
    if (is_final()) {
      // Over: nothing is sent or received again at a start, not even the
      // final status; the interface hears the state and why.
      VIMO_LOG(2, "%s: over, no machine", *this);
      take_recorded_reason();
      announce_reason();
      return;
    }
    if (sent_here) {
      // Tests that a list was kept, not that it has entries. A missing list cancels the
      // transaction, while a list without its message throws.
      if (files) {
        VIMO_LOG(2, "%s: resuming the send", *this);
        if (!message) throw vimo::Error(vimo::format_string("%s: no message", *this));
        transfer_machine = std::make_unique<machine::PeerSendMachine>(*this, id, *files, *message,
                                                                      record, identity);
      } else {
        VIMO_ERROR("%s: sent from here without its file list", *this);
        cancel(false);
      }
    } else if (me == peer->sender_id && me != peer->recipient_id) {
      // A transfer to myself does not come here: with sender and recipient both u1 it passes on to
      // the receiving cases below.
      VIMO_LOG(2, "%s: sent from another device of mine", *this);
      transfer_machine =
          std::make_unique<machine::PeerSendMachine>(*this, id, record, identity, false);
    } else if (peer->has_extra) {
      VIMO_LOG(2, "%s: receiving through the storage", *this);
      transfer_machine = std::make_unique<machine::CloudReceiveMachine>(*this, id, record);
    } else {
      VIMO_LOG(2, "%s: receiving from the sending device", *this);
      transfer_machine = std::make_unique<machine::PeerReceiveMachine>(*this, id, record);
    }
  } else if (std::dynamic_pointer_cast<server::LinkTransaction>(record)) {
    if (is_final()) {
      VIMO_LOG(2, "%s: over, no machine", *this);
      take_recorded_reason();
      announce_reason();
      return;
    }
    if (sent_here) {
      // Both are handed to the machine by value of the optional, so both must be present before
      // they are dereferenced.
      if (!files || !message)
        throw vimo::Error(vimo::format_string("%s: a link made here without its files", *this));
      VIMO_LOG(2, "%s: uploading the link again", *this);
      transfer_machine =
          std::make_unique<machine::LinkSendMachine>(*this, id, *files, *message, record);
    } else {
      VIMO_LOG(2, "%s: a link of another device", *this);
      transfer_machine = std::make_unique<machine::LinkSendMachine>(*this, id, record, false);
    }
  } else {
    VIMO_ERROR("%s: unknown record kind %s", *this, vimo::demangle(typeid(*record).name()));
  }
}

// Fills an empty reason from the end noted in the record. A reason already set wins, and a nil
// end_device means that no device is noted as ending it, so nothing is taken. Callers run it just
// before announce_reason().
void Transaction::take_recorded_reason() {
  if (!reason.empty() || !record || record->end_device.is_nil()) return;
  // A cancel counts as a refusal only when the record carries end_refusal too; this also guards
  // the dereference further down.
  const bool refused = record->status == server::status_canceled && record->end_refusal;
  if (record->end_device == owner->current_device().id) {
    reason = record->end_reason;
    // This device's own words of its refusal name the folder.
    if (refused && refusal.empty()) refusal = record->end_reason;
    return;
  }
  // Another device ended it, so its recorded words are not copied; a text made for the status
  // stands in their place.
  switch (record->status) {
    case server::status_failed:
      reason = texts::reason_failed_elsewhere;
      return;
    case server::status_canceled:
      if (refused) {
        // A refusal already known is kept, and the same words are then set into the reason's text.
        if (refusal.empty()) refusal = refused_elsewhere(*record->end_refusal);
        reason = vimo::format_string(texts::reason_refused_elsewhere, refusal);
        return;
      }
      reason = texts::reason_canceled_elsewhere;
      return;
    case server::status_rejected:
      reason = texts::reason_rejected_elsewhere;
      return;
    // Any other status leaves the reason empty.
    default:
      return;
  }
}

}  // namespace engine
