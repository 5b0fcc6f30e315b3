/*
 * Drives one transfer as a state machine in a coroutine of its own and keeps the disk, the
 * interface and the service agreed on how it stands. The constructor builds the common states and
 * transitions; calls from outside such as finish() open barriers or give signals, and the
 * coroutine started by run() reacts to them. An ending state goes through set_status(), which
 * saves the status, posts it and repeats it to the service until the service's record shows it.
 * The end state then shows the outcome and removes the working folder. State names saved on entry
 * let resume_state() find where to go on after a restart.
 */
#include "engine/machine/transfer_machine.hh"

#include <algorithm>
#include <ostream>

#include <boost/filesystem/operations.hpp>

#include "engine/config/configuration.hh"
#include "engine/config/folder_removal.hh"
#include "engine/config/private_file_saver.hh"
#include "engine/config/private_files.hh"
#include "engine/limits.hh"
#include "engine/machine/machine_host.hh"
#include "engine/machine/machine_transaction.hh"
#include "engine/person_reasons.hh"
#include "engine/reports/notification_queue.hh"
#include "engine/reports/problem_report.hh"
#include "engine/reports/problem_report_texts.hh"
#include "engine/texts.hh"
#include "sched/core/background.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "server/client/client.hh"
#include "server/errors.hh"
#include "server/records/transaction.hh"
#include "server/records/user.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/backtrace.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/path.hh"
#include "vimo/http/status_error.hh"
#include "vimo/lifetime/finally.hh"

VIMO_LOG_COMPONENT("engine.transfer.TransferMachine");

namespace engine {
namespace machine {

namespace bfs = boost::filesystem;

namespace {
constexpr const char* machine_pattern = "machine %s";
constexpr const char* thread_pattern = "transfer machine %s";
constexpr const char* no_identifier = "unknown";
// Holds the name of the state entered last. It lies in the transaction's working folder and goes
// away with it.
constexpr const char* resume_file = "machine.state";
constexpr std::uint64_t resume_file_max = 4096;
/// Pauses between tries of a request to the service: the first, doubled
/// each try up to the longest.
constexpr std::int64_t retry_first_us = 1'000'000;
// The pauses run 1, 2, 4, 8, 16 and 32 s and then stay at 60 s, since the doubled 64 s is cut to
// this.
constexpr std::int64_t retry_longest_us = 60'000'000;
constexpr const char* report_thread = "failure report %s";
/// Who sends a failure report when the session names no login.
constexpr const char* no_account = "unknown account";
}  // namespace

// Both finished statuses show as the same state. None means that the status is not an end, and
// callers use that as the test for whether a transfer is over.
boost::optional<std::int32_t> final_state(std::int32_t status) {
  switch (status) {
    case record_status::failed:
      return transaction_state::failed;
    case record_status::finished:
    case record_status::finished_stored:
      return transaction_state::finished;
    case record_status::rejected:
      return transaction_state::rejected;
    case record_status::canceled:
      return transaction_state::canceled;
  }
  return boost::none;
}

MachineHost::~MachineHost() = default;

// The transaction is kept by reference and asked for its host and folder here, so both must be set
// before the machine is made, and the transaction must outlive it.
TransferMachine::TransferMachine(MachineTransaction& transaction_, std::uint32_t id_)
    : transaction(transaction_),
      id(id_),
      machine(vimo::format_string(machine_pattern, id_)),
      done("done"),
      rejected("rejected"),
      cancel("cancel"),
      fail("fail"),
      host_(&transaction_.host()),
      resume_saver_(std::make_unique<PrivateFileSaver>(transaction_.directory / resume_file)) {
  using sched::fsm::State;
  state_new = make_state(CommonState::fresh, [this] {
    VIMO_LOG(2, "%s: new", *this);
    set_transaction_state(transaction_state::fresh);
  });
  state_cancel = make_state(CommonState::cancel, [this] {
    VIMO_LOG(2, "%s: canceling", *this);
    set_status(record_status::canceled);
  });
  state_end = make_state(CommonState::end, [this] { run_end(); });
  state_fail = make_state(CommonState::fail, [this] { run_fail(); });
  state_finished = make_state(CommonState::finished, [this] { finished(); });
  state_rejected = make_state(CommonState::reject, [this] {
    VIMO_LOG(2, "%s: rejecting", *this);
    set_status(record_status::rejected);
  });
  // transfer() does nothing in this class; the work comes from the derived machine, and is called
  // when the state runs, not while it is built.
  state_transfer = make_state(CommonState::transfer, [this] { transfer(); });
  state_pausing = make_state(CommonState::pausing, [this] { pause(); });
  state_resumable = make_state(CommonState::resumable, [this] { resume(); });
  state_paused = make_state(CommonState::paused, [this] {
    VIMO_LOG(2, "%s: paused", *this);
    set_transaction_state(transaction_state::paused);
  });

  // The states must exist before this table, which dereferences them. Pausing uses three barriers:
  // yes_barrier asks for the pause, flag_barrier is open while it holds, and no_barrier asks to go
  // on. The interrupting rows may break off an action that is still running, so a pause does not
  // wait for transfer() to return.
  add_transitions({
      {state_transfer, nullptr, Trigger::standard},
      {state_new, nullptr, Trigger::standard},
      {state_new, state_end, Trigger::opens, &done},
      {state_new, state_cancel, Trigger::opens, &cancel},
      {state_new, state_end, Trigger::opens, &fail},
      {state_finished, state_end, Trigger::ends},
      {state_cancel, state_end, Trigger::ends},
      {state_fail, state_end, Trigger::ends},
      {state_rejected, state_end, Trigger::ends},
      {state_transfer, state_pausing, Trigger::opens, &transaction.yes_barrier, true},
      {state_pausing, state_paused, Trigger::opens, &transaction.flag_barrier, true},
      {state_transfer, state_paused, Trigger::opens, &transaction.flag_barrier, true},
      {state_paused, state_resumable, Trigger::opens, &transaction.no_barrier},
  });
  // What a failing action of the ending states leads to.
  machine.transition_add_catch(*state_fail, *state_end).action_exception =
      [this](std::exception_ptr e) {
        VIMO_ERROR("%s: failing failed: %s", *this, vimo::exception_string(e));
      };
  // The end is reached even when these actions throw. run_end() then goes by the record's status,
  // which set_status() writes before it saves or reports anything.
  for (State* s : {state_cancel, state_finished})
    machine.transition_add_catch(*s, *state_end).action_exception = [this](std::exception_ptr e) {
      VIMO_ERROR("%s: %s", *this, vimo::exception_string(e));
      transaction.reason = reason_for_person(e);
      fail.open();
    };

  // Hooked to the machine rather than written into the actions, so states added by derived
  // machines are saved as well.
  machine.state_entered.connect([this](State& state) {
    save_snapshot(state);
    VIMO_LOG(2, "%s: entering %s", *this, state.name);
  });
  machine.transition_taken.connect(
      [this](sched::fsm::Transition& t) { VIMO_LOG(3, "%s: %s", *this, t); });
}

TransferMachine::~TransferMachine() {
  VIMO_LOG(2, "%s: destroyed", *this);
  // A coroutine still running uses this object's members, so it is ended before they go. The
  // wrapper keeps a termination of the calling coroutine from breaking in halfway.
  if (run_thread_ && !run_thread_->done() && sched::current_scheduler())
    sched::end_uninterrupted([this] { run_thread_->terminate_now(); });
  run_thread_.reset();
}

void TransferMachine::print(std::ostream& out) const {
  out << vimo::demangle(typeid(*this).name()) << "(" << id;
  const std::string server = transaction.server_id();
  if (!server.empty()) out << ", " << server;
  out << ")";
}

// The transition waits on the barrier, and the condition asks whether it is open. The condition
// holds the barrier by reference, so the barrier must live as long as the machine.
sched::fsm::WaitableTransition& TransferMachine::on_open(sched::fsm::State& from,
                                                         sched::fsm::State& to,
                                                         sched::Barrier& barrier,
                                                         bool interrupting) {
  return machine.transition_add(from, to, {&barrier}, interrupting,
                                [&barrier] { return barrier.opened(); });
}

// The mirror of on_open(): it waits on the inverted barrier and holds while the barrier itself is
// closed.
sched::fsm::WaitableTransition& TransferMachine::on_close(sched::fsm::State& from,
                                                          sched::fsm::State& to,
                                                          sched::Barrier& barrier,
                                                          bool interrupting) {
  return machine.transition_add(from, to, {&barrier.inverted()}, interrupting,
                                [&barrier] { return !barrier.opened(); });
}

// Which fields of a row count depends on its trigger. `opens` and `closes` dereference the
// barrier, so it must not be null there; `standard` reads only `from`, so its rows leave `to`
// null.
void TransferMachine::add_transitions(const std::vector<Transition>& table) {
  for (const Transition& t : table) {
    switch (t.trigger) {
      case Trigger::ends:
        machine.transition_add(*t.from, *t.to);
        break;
      case Trigger::opens:
        on_open(*t.from, *t.to, *t.barrier, t.interrupting);
        break;
      case Trigger::closes:
        on_close(*t.from, *t.to, *t.barrier, t.interrupting);
        break;
      case Trigger::standard:
        add_standard_transitions(*t.from);
        break;
    }
  }
}

// Gives a state the exits of running work: done, cancel and fail interrupt it, and an exception
// leads to state_fail with its reason recorded. The three target states must have been made
// before.
void TransferMachine::add_standard_transitions(sched::fsm::State& s) {
  on_open(s, *state_end, done, true);
  on_open(s, *state_cancel, cancel, true);
  on_open(s, *state_fail, fail, true);
  machine.transition_add_catch(s, *state_fail).action_exception = [this](std::exception_ptr e) {
    VIMO_ERROR("%s: %s", *this, vimo::exception_string(e));
    record_failure(e);
  };
}

void TransferMachine::record_failure(std::exception_ptr error) {
  // The log has the whole error; the interface gets a reason for a person.
  if (transaction.reason.empty()) transaction.reason = reason_for_person(error);
}

// May be called again: the first reason stays, and only the first call announces the cancellation.
// The reasons are stored before the barrier opens, because opening it lets the coroutine go on to
// the end, which reads them.
void TransferMachine::finish(const std::string& reason) {
  VIMO_LOG(2, "%s: finishing: %s", *this, reason);
  if (!finishing) finish_reason = reason;
  if (transaction.reason.empty()) transaction.reason = reason;
  finishing = true;
  // The barrier is also opened by end_by_status() when the record was canceled; a call after that
  // stays silent.
  if (!cancel.opened()) notify(record_status::canceled, reason);
  cancel.open();
}

void TransferMachine::refuse(const server::Refusal& refusal, const std::string& reason) {
  VIMO_LOG(2, "%s: refusing the files (%s): %s", *this, refusal.cause, reason);
  // Only the first end counts: a transfer already being canceled, or one without a record, gets no
  // refusal and goes on to finish() alone.
  if (!finishing && transaction.record) {
    refusal_ = refusal;
    // Kept with the record until the service has it: a restart before
    // then tells it all the same.
    transaction.record->end_refusal = refusal;
    // The device tells a refusal made here from one made elsewhere: end_refusal() passes on only
    // the former, take_refusal_of_record() only the latter.
    transaction.record->end_device = host().current_device().id;
    transaction.record->end_reason = reason;
    if (transaction.refusal.empty()) transaction.refusal = reason;
  }
  finish(reason);
}

void TransferMachine::wake() {
  VIMO_LOG(3, "%s: woken", *this);
  wake_signal.signal();
}

void TransferMachine::on_status(std::int32_t status) {
  VIMO_LOG(3, "%s: server status %s", *this, status);
}

void TransferMachine::peer_available(const Endpoints&, const Endpoints&) {}
void TransferMachine::peer_unavailable() {}
void TransferMachine::on_presence(const std::string&, bool, const vimo::UUID&, bool) {}
void TransferMachine::action() {}
float TransferMachine::progress() const { return 0.0f; }
void TransferMachine::transfer() {}
bool TransferMachine::is_this_device() const { return false; }
void TransferMachine::on_end() {}
// A machine whose status_goes_to_service() is true has to override this. Otherwise
// tell_until_held() would repeat a call that does nothing until the record got the status some
// other way.
void TransferMachine::push_status(std::int32_t) {}

boost::optional<std::string> TransferMachine::end_reason(std::int32_t status) const {
  switch (status) {
    case record_status::failed:
    case record_status::canceled:
    case record_status::rejected:
      return end_text(status);
    default:
      return boost::none;
  }
}
void TransferMachine::on_paused(bool) {}

void TransferMachine::finished() {
  VIMO_LOG(2, "%s: finished", *this);
  set_status(record_status::finished);
}

void TransferMachine::notify(std::int32_t kind, const std::string& text) {
  // The interface learns states from the transaction's records, and why a
  // transaction failed or ended from this event.
  VIMO_LOG(2, "%s: status %s%s%s", *this, kind, text.empty() ? "" : ": ", text);
  // Only a text counts as told. The bare status that set_status() posts leaves the flag alone, so
  // announce_end() can still give the reason.
  if (!text.empty()) reason_told_ = true;
  if (NotificationQueue* q = queue())
    q->post_transfer_server_result(event_id(), kind, text, false, transaction.canceled);
}

// Makes up for a reason that was never posted, for example when the service's record ended the
// transfer. A finished transfer has no reason and returns at the default case.
void TransferMachine::announce_end(std::int32_t state) {
  if (reason_told_) return;
  std::int32_t kind = 0;
  switch (state) {
    case transaction_state::failed:
      kind = record_status::failed;
      break;
    case transaction_state::canceled:
      kind = record_status::canceled;
      break;
    case transaction_state::rejected:
      kind = record_status::rejected;
      break;
    default:
      return;
  }
  // end_text() gives back a reason that is already there, so this fills an empty one and changes
  // no other.
  transaction.reason = end_text(kind);
  notify(kind, transaction.reason);
}

// Only a cancellation can carry a refusal. The one given in this run comes first; after a restart
// it is found in the record, but counts only if this device made it.
boost::optional<server::Refusal> TransferMachine::end_refusal(std::int32_t status) const {
  if (status != record_status::canceled) return boost::none;
  if (refusal_) return refusal_;
  const auto& record = transaction.record;
  if (!record || !record->end_refusal || record->end_device != host().current_device().id)
    return boost::none;
  return record->end_refusal;
}

// Goes from the most specific to the most general: the transaction's reason, then the one given to
// finish(), then a fixed text. With no reason known here, the fixed text says that the end came
// from elsewhere.
std::string TransferMachine::end_text(std::int32_t kind) const {
  if (!transaction.reason.empty()) return transaction.reason;
  if (!finish_reason.empty()) return finish_reason;
  switch (kind) {
    case record_status::failed:
      return texts::reason_failed_elsewhere;
    case record_status::canceled:
      return texts::reason_canceled_elsewhere;
    default:
      return texts::reason_rejected_elsewhere;
  }
}

NotificationQueue* TransferMachine::queue() const { return host_->event_queue(); }

std::string TransferMachine::event_id() const {
  const std::string server = transaction.server_id();
  return server.empty() ? std::string(no_identifier) : server;
}

// The strict counterpart of event_id(): an event may carry a placeholder, but a request to the
// service needs the real identifier, so an empty one throws.
std::string TransferMachine::transaction_id() const {
  std::string text = transaction.server_id();
  if (text.empty())
    throw vimo::Error(vimo::format_string("%s has no server identifier yet", *this));
  return text;
}

// The identifier is set once. The same value again is accepted, but another one is an assertion
// failure, since the record would then stand for a different transaction.
void TransferMachine::set_transaction_id(const std::string& value) {
  VIMO_ASSERT(transaction.record);
  std::string& stored = transaction.record->id;
  if (stored.empty()) {
    stored = value;
    return;
  }
  if (stored != value)
    vimo::assertion_failed(
        vimo::format_string("the transaction %s cannot become %s", stored, value), __FILE__,
        __LINE__);
}

void TransferMachine::set_status(std::int32_t status) {
  VIMO_LOG(2, "%s: status %s", *this, status);
  // Without an identifier nothing is recorded either. run_end() then finds no final status and
  // decides by `finishing` whether the transfer shows as canceled or failed.
  if (transaction.server_id().empty()) {
    VIMO_LOG(2, "%s: no identifier yet, status %s not set", *this, status);
    return;
  }
  // Recorded at once, so that a restart or the end state knows it; the
  // service hears of it until it confirms.
  transaction.record->status = static_cast<server::TransactionStatus>(status);
  // Saving and posting come before delivery, because delivery can go on for as long as the service
  // cannot be reached.
  save_status();
  notify(status, std::string());
  deliver_status(status);
}

// A failed save is logged and no more: the status still holds in memory, and the end of the
// transfer does not depend on the disk.
void TransferMachine::save_status() {
  try {
    transaction.save();
  } catch (const sched::Terminate&) {
    // Terminate is how the coroutine is stopped. Swallowed by the catch-all below, it would let
    // the machine run on; the same clause stands before other catch-alls here for that reason.
    throw;
  } catch (...) {
    VIMO_ERROR("%s: the status %s was not saved: %s", *this, transaction.record->status,
               vimo::exception_string());
  }
}

void TransferMachine::record_changed(std::int32_t status) {
  // Wakes a pause between tries, so a retry follows the news at once instead of after up to 60 s.
  service_news_.signal();
  on_status(status);
}

// Tells a final no from a fault that may pass. A 404 is final; a 503, a timeout (408), too many
// requests (429) and errors of an unknown kind, such as a lost connection, are worth another try.
bool TransferMachine::refused(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const vimo::http::StatusError& e) {
    return e.code() >= 400 && e.code() < 500 && e.code() != 408 && e.code() != 429;
  } catch (const server::GoneError&) {
    return true;
  } catch (const server::NotFoundError&) {
    return true;
  } catch (const vimo::AssertError&) {
    // A fault of this program: trying again changes nothing.
    return true;
  } catch (...) {
    return false;
  }
}

// Names the pause that pause_before_retry() will make, so it has to be called before that changes
// `pause_us`.
void TransferMachine::log_retry(const char* what, std::exception_ptr error,
                                std::int64_t pause_us) const {
  const std::int64_t next = pause_us == 0 ? retry_first_us : pause_us;
  VIMO_WARNING("%s: %s failed, again in %s s: %s", *this, what, next / 1'000'000,
               vimo::exception_string(error));
}

// The caller keeps `pause_us` through one series of tries and starts it at 0. The first call waits
// 1 s and leaves 2 s; a call with 32 s leaves 60 s. News from the service ends the wait early but
// not the doubling.
void TransferMachine::pause_before_retry(std::int64_t& pause_us) {
  if (pause_us == 0) pause_us = retry_first_us;
  service_news_.wait(sched::Duration(pause_us));
  pause_us = std::min(2 * pause_us, retry_longest_us);
}

// Null means only that the record could not be read now, whatever the cause; it does not mean that
// the service has none.
std::unique_ptr<server::Transaction> TransferMachine::read_service_record() {
  try {
    return host().require_logged_in(true).fetch_transaction(transaction_id(), true);
  } catch (const sched::Terminate&) {
    throw;
  } catch (...) {
    VIMO_LOG(2, "%s: the service's record was not read: %s", *this, vimo::exception_string());
    return nullptr;
  }
}

// Does not go by the service's answer but reads the record back, and returns it once `check` finds
// it held or ended. `tell` may run many times, so repeating it must do no harm. A refused `tell`
// is thrown to the caller; other failures are retried without limit.
std::unique_ptr<server::Transaction> TransferMachine::tell_until_held(
    const char* what, const std::function<void()>& tell, const RecordCheck& check) {
  std::int64_t pause_us = 0;
  for (;;) {
    bool answered = false;
    try {
      tell();
      answered = true;
    } catch (const sched::Terminate&) {
      throw;
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (refused(error)) throw;
      log_retry(what, error, pause_us);
    }
    // Read even after a failed try: the request may have arrived and only its answer been lost.
    if (std::unique_ptr<server::Transaction> fresh = read_service_record()) {
      const Told told = check(*fresh);
      if (told != Told::not_held) return fresh;
      if (answered)
        VIMO_WARNING(
            "%s: the service answered %s, but its record (status %s) does not hold it: "
            "telling it again",
            *this, what, fresh->status);
    }
    pause_before_retry(pause_us);
  }
}

void TransferMachine::deliver_status(std::int32_t status) {
  // Without a report to the service there is nothing to read back, so the status is pushed once,
  // and an exception from that goes to the caller.
  if (!status_goes_to_service()) {
    push_status(status);
    return;
  }
  std::unique_ptr<server::Transaction> fresh;
  try {
    fresh = tell_until_held(
        "reporting the status", [&] { push_status(status); },
        [status](const server::Transaction& record) {
          if (record.status == status) return Told::held;
          // Another final status ends the telling too. Told finished while the record says
          // canceled, the service would not change it, and the loop would never end.
          return final_state(record.status) ? Told::ended : Told::not_held;
        });
  } catch (const sched::Terminate&) {
    throw;
  } catch (...) {
    VIMO_WARNING("%s: the service refused the status %s: %s", *this, status,
                 vimo::exception_string());
    // A refusal does not say what the service holds instead, so that is read separately.
    take_service_status(status);
    return;
  }
  if (fresh->status != status) {
    take_service_end(*fresh, status);
    return;
  }
  VIMO_LOG(2, "%s: the service has the status %s", *this, status);
  // The service has it: records that came in meanwhile do not undo it.
  if (transaction.record->status != status) {
    transaction.record->status = static_cast<server::TransactionStatus>(status);
    save_status();
  }
}

// Changes the record only. The state shown follows in run_end(), which reads the record again, and
// announce_end() adds a reason if none was told.
void TransferMachine::take_service_end(const server::Transaction& fresh, std::int32_t status) {
  // Ended otherwise there first (the other side was quicker): the
  // service's end holds here too.
  VIMO_WARNING("%s: the service ended the transaction with the status %s, not %s", *this,
               fresh.status, status);
  transaction.record->status = fresh.status;
  save_status();
  notify(fresh.status, std::string());
}

// Repeats only while the record cannot be read. The service's status wins if it is a different
// end: refused finished against canceled gives canceled. Against a status that is no end, the
// local one stays.
void TransferMachine::take_service_status(std::int32_t status) {
  std::int64_t pause_us = 0;
  for (;;) {
    try {
      const auto fresh = host().require_logged_in(true).fetch_transaction(transaction_id(), false);
      if (final_state(fresh->status) && fresh->status != status) {
        take_service_end(*fresh, status);
      } else {
        VIMO_ERROR("%s: the service keeps the status %s and refuses %s; %s stands here", *this,
                   fresh->status, status, status);
      }
      return;
    } catch (const sched::Terminate&) {
      throw;
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      // A refused read ends the loop as well, and the local status stands.
      if (refused(error)) {
        VIMO_ERROR("%s: the service has no record of the transaction any more: %s", *this,
                   vimo::exception_string(error));
        return;
      }
      log_retry("reading the service's record", error, pause_us);
    }
    pause_before_retry(pause_us);
  }
}

void TransferMachine::set_transaction_state(std::int32_t state) { transaction.set_status(state); }

// With `here` false the state shows at once, without waiting for the coroutine to get to its end;
// otherwise it is left to run_end().
void TransferMachine::end_by_record(sched::Barrier& ending, std::int32_t state, bool here) {
  ending.open();
  if (!here) set_transaction_state(state);
}

// Returns whether the status was taken as an end. It is false for a stored copy when that does not
// finish this machine's transfer, for a rejection when no barrier is given for it, and for
// statuses that are no end.
bool TransferMachine::end_by_status(std::int32_t status, bool here, const Endings& endings) {
  switch (status) {
    case record_status::finished_stored:
      if (!endings.stored_finishes) return false;
      end_by_record(done, transaction_state::finished, here);
      return true;
    case record_status::finished:
      end_by_record(done, transaction_state::finished, here);
      return true;
    case record_status::rejected:
      if (!endings.rejected) return false;
      end_by_record(*endings.rejected, transaction_state::rejected, here);
      return true;
    case record_status::canceled:
      take_refusal_of_record();
      end_by_record(cancel, transaction_state::canceled, here);
      return true;
    case record_status::failed:
      if (transaction.reason.empty()) transaction.reason = endings.failed_reason;
      end_by_record(fail, transaction_state::failed, here);
      return true;
  }
  return false;
}

void TransferMachine::take_refusal_of_record() {
  // A refusal by this device is already known here, and one already shown is not replaced.
  const auto& record = transaction.record;
  if (!record || !record->end_refusal || record->end_device == host().current_device().id ||
      !transaction.refusal.empty())
    return;
  // The recipient's device refused the files: known before the end shows,
  // so that the row says why from the first.
  transaction.refusal = refused_elsewhere(*record->end_refusal);
  if (transaction.reason.empty())
    transaction.reason = vimo::format_string(texts::reason_refused_elsewhere, transaction.refusal);
}

std::int32_t TransferMachine::transaction_state() const { return transaction.status; }

// set_status() comes last because it may keep trying while the service is down; the interface and
// the report should not wait for that.
void TransferMachine::run_fail() {
  VIMO_LOG_SCOPE(2, "%s: failing", *this);
  VIMO_ERROR("%s: failed: %s", *this, transaction.reason);
  notify(record_status::failed, transaction.reason);
  send_failure_report();
  set_status(record_status::failed);
}

void TransferMachine::send_failure_report() {
  try {
    if (!report::configured_endpoint()) {
      VIMO_LOG(2, "%s: no report endpoint: the failure is not reported", *this);
      return;
    }
    report::Request request;
    if (host_->has_session()) request.first_text = host_->session_user().preferred_login();
    if (request.first_text.empty()) request.first_text = no_account;
    request.second_text = event_id();
    request.extra[texts::report_key_failure] = transaction.reason;
    request.include_log = false;
    request.files.push_back(host_->configuration().state_file());
    // The report must not hold the machine up: a failed transfer shows as
    // failed at once, however long the report endpoint takes.
    const std::string name = vimo::format_string(report_thread, id);
    // The coroutine gets copies of the request and the name and not `this`, since the machine may
    // be gone before the report is sent.
    new sched::Thread(
        name,
        [request, name] {
          try {
            report::send(request);
            VIMO_LOG(2, "%s: sent", name);
          } catch (const sched::Terminate&) {
            throw;
          } catch (...) {
            VIMO_WARNING("%s: not sent: %s", name, vimo::exception_string());
          }
        },
        true);
  } catch (const sched::Terminate&) {
    throw;
  } catch (...) {
    VIMO_ERROR("%s: the failure report was not started: %s", *this, vimo::exception_string());
  }
}

void TransferMachine::run_end() {
  VIMO_LOG_SCOPE(2, "%s: ending", *this);
  // stop() looks at this flag to let the clean-up finish. It is reset on leaving by any road, a
  // termination included.
  ending_ = true;
  vimo::SafeFinally ended([this] { ending_ = false; });
  const std::int32_t status = transaction.record ? transaction.record->status : 0;
  // The record decides, not the barrier that led here: a transfer canceled by the user but
  // finished first at the service shows as finished.
  if (auto state = final_state(status)) {
    set_transaction_state(*state);
  } else if (finishing && transaction.server_id().empty()) {
    // Canceled here before the service knew the transaction.
    set_transaction_state(transaction_state::canceled);
  } else {
    VIMO_ERROR("%s: ended with the status %s, which is not final", *this, status);
    if (transaction.reason.empty())
      transaction.reason = status == server::status_deleted ? texts::reason_deleted_elsewhere
                                                            : texts::reason_internal;
    set_transaction_state(transaction_state::failed);
  }
  announce_end(transaction.status);
  transaction.detached = true;
  // Called while the working folder is still there, so a derived machine can use its files one
  // last time.
  on_end();
  remove_working_folder();
}

void TransferMachine::remove_working_folder() {
  const bfs::path& folder = transaction.directory;
  // Saves still on their way would make the folder again.
  resume_saver_->remove();
  transaction.remove_snapshot();
  boost::system::error_code error;
  // symlink_status() looks at the entry itself, so a link whose target is gone still counts as
  // there and is removed.
  if (!bfs::exists(bfs::symlink_status(folder, error))) return;
  VIMO_LOG(2, "%s: removing the working folder %s", *this, folder.string());
  // A sender's copy of a big folder takes seconds to remove: the engine's
  // thread goes on meanwhile. Without a session the folder is removed
  // where it is.
  if (host().has_session())
    remove_aside(folder, host().configuration().removing_directory(host().session_user().id));
  else
    sched::background([folder] { remove_tree(folder); });
}

void TransferMachine::pause() {
  VIMO_LOG_SCOPE(2, "%s: pausing", *this);
  // Both requests are used up here. With no_barrier still open from before, the paused state would
  // resume at once.
  transaction.yes_barrier.close();
  transaction.no_barrier.close();
  set_transaction_state(transaction_state::paused);
  try {
    on_paused(true);
  } catch (const sched::Terminate&) {
    throw;
  } catch (...) {
    // Offline: the local pause holds; the service hears of it when the
    // transfer next reports its status.
    VIMO_WARNING("%s: the pause was not reported: %s", *this, vimo::exception_string());
  }
  // Opened last: it leads to the paused state and interrupts this action, so opened earlier it
  // could cut on_paused() off.
  transaction.flag_barrier.open();
}

void TransferMachine::resume() {
  VIMO_LOG_SCOPE(2, "%s: resuming", *this);
  // A request to pause that is still open would stop the transfer again as soon as it runs.
  transaction.yes_barrier.close();
  transaction.no_barrier.close();
  try {
    on_paused(false);
  } catch (const sched::Terminate&) {
    throw;
  } catch (...) {
    VIMO_WARNING("%s: the resumption was not reported: %s", *this, vimo::exception_string());
  }
  set_transaction_state(is_this_device() ? transaction_state::waiting : transaction_state::fresh);
  // Left open, this barrier would take state_transfer straight back to the paused state.
  transaction.flag_barrier.close();
}

// Marks a state whose name is saved without waiting for the disk. After a crash the file may still
// name the state before it, so this suits only states for which that is an acceptable start. The
// address is kept, so the state must live as long as the machine.
void TransferMachine::resume_without_waiting(const sched::fsm::State& state) {
  unawaited_.push_back(&state);
}

void TransferMachine::save_snapshot(const sched::fsm::State& entered) {
  // The end state is not saved: the file keeps the name before it, so a restart during the
  // clean-up goes through that state again and ends properly.
  if (&entered == state_end) return;
  if (std::find(unawaited_.begin(), unawaited_.end(), &entered) != unawaited_.end()) {
    resume_saver_->post(entered.name);
    return;
  }
  // Never ahead of the transaction's own snapshot: a restart finds the
  // record this state stands on.
  transaction.wait_saved();
  resume_saver_->save(entered.name);
}

// A missing file and an unreadable one both give an empty text, which resume_state() takes as no
// saved state; a damaged file thus does not stop the start.
std::string TransferMachine::load_snapshot() const {
  const bfs::path path = transaction.directory / resume_file;
  boost::system::error_code error;
  if (!bfs::exists(path, error)) return std::string();
  try {
    return read_private_file(path, resume_file_max);
  } catch (const vimo::Exception& e) {
    VIMO_WARNING("%s: the resume record is unreadable: %s", *this, e.what());
    return std::string();
  }
}

// States are matched by name, so renaming one makes files saved earlier unknown. Null leaves the
// choice of the first state to the caller.
sched::fsm::State* TransferMachine::resume_state() const {
  const std::string name = load_snapshot();
  if (name.empty()) return nullptr;
  for (sched::fsm::State* s : {state_new, state_cancel, state_end, state_fail, state_finished,
                               state_rejected, state_transfer, state_pausing, state_paused})
    if (s->name == name) return s;
  return nullptr;
}

// Returns at once; the work goes on in the coroutine. `start` is held by reference and must be a
// state that outlives the run, as the machine's own do.
void TransferMachine::run(sched::fsm::State& start) {
  VIMO_LOG(2, "%s: running from %s", *this, start.name);
  VIMO_ASSERT(sched::current_scheduler());
  run_thread_ =
      std::make_unique<sched::Thread>(vimo::format_string(thread_pattern, id), [this, &start] {
        try {
          machine.run(start);
          VIMO_LOG(2, "%s: ended", *this);
        } catch (const sched::Terminate&) {
          throw;
        } catch (...) {
          VIMO_WARNING("%s: the machine failed: %s", *this, vimo::exception_string());
          // The exception got past the transitions, so the end state did not run. The failure is
          // shown here, unless the transaction already has a final state.
          if (transaction.record && !transaction.is_final()) {
            record_failure(std::current_exception());
            transaction.detached = true;
            set_transaction_state(transaction_state::failed);
          }
        }
      });
}

// For a transaction whose record had already ended: it starts in the matching ending state, so the
// status is told to the service again and the folder is cleaned up. Other statuses, rejected among
// them, start nothing and give false.
bool TransferMachine::run_ended(std::int32_t status) {
  switch (status) {
    case record_status::finished:
      run(*state_finished);
      return true;
    case record_status::canceled:
      run(*state_cancel);
      return true;
    case record_status::failed:
      run(*state_fail);
      return true;
    default:
      return false;
  }
}

void TransferMachine::stop() {
  VIMO_LOG_SCOPE(2, "%s: stopping", *this);
  if (!run_thread_) return;
  sched::Scheduler* scheduler = sched::current_scheduler();
  sched::Thread* self = scheduler ? scheduler->current() : nullptr;
  // Waiting suspends the caller, so it is possible only from inside a coroutine; without one the
  // machine is ended at once.
  if (ending_ && !run_thread_->done() && self) {
    // An engine that stops right after a transfer ended must not leave
    // the transfer's working folder, with its copies of the files, behind.
    VIMO_LOG(2, "%s: letting its end finish", *this);
    // A termination of the caller during the wait is held back and raised again afterwards, so it
    // is not lost. The wait has a limit, after which the coroutine is ended by force.
    const std::exception_ptr termination = sched::wait_uninterrupted(
        [this] { sched::wait_for(*run_thread_, sched::Duration(limits::machine_end_wait_us)); });
    if (termination) self->raise(termination);
  }
  if (!run_thread_->done()) run_thread_->terminate_now();
  run_thread_.reset();
}

// Must not be called from the machine's own coroutine, which would wait for itself. Before run()
// and after stop() there is nothing to wait for, and it returns with a warning.
void TransferMachine::join() {
  if (!run_thread_) {
    VIMO_WARNING("%s: join without a coroutine", *this);
    return;
  }
  if (!run_thread_->done()) sched::wait(*run_thread_);
}

}  // namespace machine
}  // namespace engine
