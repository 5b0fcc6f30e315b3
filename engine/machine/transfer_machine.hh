#pragma once
// The common base of the transfer machines: a state machine with the states
// every transaction shares, run as a coroutine of the engine thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional.hpp>

#include "engine/machine/machine_states.hh"
#include "engine/machine/transaction_machine.hh"
#include "sched/core/thread.hh"
#include "sched/exceptions.hh"
#include "sched/fsm/machine.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/signal.hh"
#include "server/records/transaction.hh"
#include "vimo/core/printable.hh"
#include "vimo/ids/uuid.hh"

namespace objectstore {
class RequestError;
}
namespace server {
class Transaction;
}

namespace engine {
class NotificationQueue;
class PrivateFileSaver;
namespace machine {
class MachineHost;
class MachineTransaction;

/// The record statuses the machines exchange with the service.
namespace record_status {
constexpr std::int32_t created = server::status_created;
constexpr std::int32_t accepted = server::status_accepted;
constexpr std::int32_t finished = server::status_finished;
constexpr std::int32_t rejected = server::status_rejected;
constexpr std::int32_t canceled = server::status_canceled;
constexpr std::int32_t failed = server::status_failed;
constexpr std::int32_t finished_stored = server::status_finished_stored;
constexpr std::int32_t stored = server::status_stored;
}  // namespace record_status

/// The final transaction state a record status leads to: `boost::none`
/// for a status that is not final (which the end state reports as failed).
boost::optional<std::int32_t> final_state(std::int32_t record_status);

/// TransferMachine is the common base of the machines that do a
/// transaction's work: a state machine with ten common states (new,
/// canceling, end, failing, finished, rejecting, transfer, pausing,
/// resumable, paused), four barriers that end a transaction (done,
/// rejected, cancel, fail) and the coroutine that runs it. The transaction
/// creates, owns and deletes it; derived machines add their states and
/// start it with `run`.
///
/// Engine thread only.
class TransferMachine : public TransactionMachine, public vimo::Printable {
 public:
  /// `transaction` owns the machine and outlives it; `id` is its local id.
  TransferMachine(MachineTransaction& transaction, std::uint32_t id);
  /// Derived destructors call `stop` first.
  ~TransferMachine() override;
  TransferMachine(const TransferMachine&) = delete;
  TransferMachine& operator=(const TransferMachine&) = delete;

  void print(std::ostream& out) const override;

  // What the transaction calls.
  /// Ends the transaction as canceled with `reason`; the first reason is
  /// kept and announced once.
  void finish(const std::string& reason) override;
  /// Wakes the machine (a peer machine starts its transfer anew).
  void wake() override;
  /// The server reported a new record status.
  virtual void on_status(std::int32_t status);
  /// The peer can be reached at these endpoints, or not any more.
  void peer_available(const Endpoints& local, const Endpoints& external) override;
  void peer_unavailable() override;
  /// A user's device came online or went offline.
  void on_presence(const std::string& user, bool online, const vimo::UUID& device,
                   bool connected) override;
  /// The machine's common action (none here).
  void action() override;
  /// The share done, from 0 to 1.
  float progress() const override;
  /// Waits until the machine's coroutine has ended (suspends).
  void join() override;

  /// The transaction's server identifier; raises vimo::Error while empty.
  std::string transaction_id() const;
  /// Stores the server's identifier once; another one is an assertion.
  void set_transaction_id(const std::string& id);
  /// Records `status` and tells the service until its record holds it
  /// (tell_until_held; suspends); nothing while the record has no
  /// identifier. A failure that may pass (the service or the road to it is
  /// down, an answer that cannot be read, an answer without the record
  /// holding it) is tried again after a pause that grows to about a minute,
  /// and at once when the service's record changes meanwhile. A refusal,
  /// or a record that ended otherwise, ends the matter with the service's
  /// record: a transaction the service holds ended otherwise takes that
  /// status (the other side ended it first).
  void set_status(std::int32_t status);
  /// The service's record of the transaction changed (a pushed change or
  /// a resynchronisation): wakes what waits for the service, then
  /// on_status.
  void record_changed(std::int32_t status) override;
  void set_transaction_state(std::int32_t state);
  std::int32_t transaction_state() const;
  /// Starts the machine's coroutine in `start`.
  void run(sched::fsm::State& start);
  /// Starts the machine's coroutine in the state a record that ended as
  /// `status` resumes in: finished, canceled and failed in `state_finished`,
  /// `state_cancel` and `state_fail`. False, starting nothing, for any other
  /// status, which the machine resumes itself.
  bool run_ended(std::int32_t status);
  /// Terminates the machine's coroutine and waits for it (suspends). A
  /// machine in its end state finishes it first (up to
  /// limits::machine_end_wait_us).
  void stop();
  bool running() const { return run_thread_ && !run_thread_->done(); }
  /// The client state the machine runs in.
  MachineHost& host() const { return *host_; }
  /// The client state's notification queue, or null when it has none.
  NotificationQueue* queue() const;
  /// The transaction identifier the events carry: the server's, or a fixed
  /// text while the service has not given one.
  std::string event_id() const;
  /// Posts the retry event of a failed storage request; `again` when
  /// another attempt follows. Attempts are thinned as quiet_attempt says
  /// (with the other reports, in transfer_reports.cc).
  void report_request_retry(const objectstore::RequestError& error, bool again);

  /// What the service's record says of an update told to it.
  enum class Told {
    held,      ///< the record holds it (or has gone past it)
    ended,     ///< the record ended the transaction otherwise first
    not_held,  ///< the record does not hold it: it did not land
  };
  using RecordCheck = std::function<Told(const server::Transaction&)>;
  /// Tells the service an update through `tell` until the service's record
  /// holds it, as `check` reads the record (suspends); returns the record
  /// read last (held or ended). The answer alone is never taken for the
  /// record: one that says nothing of the update (of another shape, or
  /// empty) may come without it landing, and one lost on the way may follow
  /// an update that landed. A failure that may pass, and a record that does
  /// not hold the update, are logged as `what` and told again after a pause
  /// that grows from a second to about a minute (or sooner when the
  /// service's record changes); a refusal propagates.
  std::unique_ptr<server::Transaction> tell_until_held(const char* what,
                                                       const std::function<void()>& tell,
                                                       const RecordCheck& check);

  MachineTransaction& transaction;
  const std::uint32_t id;
  /// Set by `finish`.
  bool finishing = false;
  std::string finish_reason;

  sched::fsm::Machine machine;
  sched::fsm::State* state_new = nullptr;
  sched::fsm::State* state_cancel = nullptr;
  sched::fsm::State* state_end = nullptr;
  sched::fsm::State* state_fail = nullptr;
  sched::fsm::State* state_finished = nullptr;
  sched::fsm::State* state_rejected = nullptr;
  sched::fsm::State* state_transfer = nullptr;
  sched::fsm::State* state_pausing = nullptr;
  sched::fsm::State* state_resumable = nullptr;
  sched::fsm::State* state_paused = nullptr;
  /// Opened when the transaction is finished, rejected, canceled, failed.
  sched::Barrier done;
  sched::Barrier rejected;
  sched::Barrier cancel;
  sched::Barrier fail;
  sched::Signal wake_signal;

 protected:
  /// The transfer work: the action of `state_transfer` (none here).
  virtual void transfer();
  /// Action of `state_finished`: records the finished status.
  virtual void finished();
  /// The service's record ended the transaction: opens `ending` and, unless
  /// this device ended it itself (`here`), shows `state`.
  void end_by_record(sched::Barrier& ending, std::int32_t state, bool here);
  /// How a machine takes the record statuses that end a transaction.
  struct Endings {
    /// The barrier a rejection opens; null where a rejection is not among
    /// this machine's statuses.
    sched::Barrier* rejected = nullptr;
    /// Whether a finish through the stored copy ends it as finished.
    bool stored_finishes = false;
    /// The reason of a failure the record tells, when none is known yet.
    const char* failed_reason = "";
  };
  /// The record statuses every machine ends alike: finished, rejected,
  /// canceled and failed open their barrier (end_by_record) as `endings`
  /// say. False for any other status, which the machine takes itself.
  bool end_by_status(std::int32_t status, bool here, const Endings& endings);
  /// A record that says the recipient's device refused the files (and not
  /// this device) gives the transaction its refusal and its reason.
  void take_refusal_of_record();
  /// Tells the service about a status before it is recorded (suspends).
  virtual void push_status(std::int32_t status);
  /// Whether push_status tells the service, whose record is then read back
  /// until it holds the status; false for a transaction that lives on this
  /// device alone.
  virtual bool status_goes_to_service() const { return false; }
  /// This device's reason for `status`, which the service keeps with the
  /// record, when the status ends the transaction (failed, canceled or
  /// rejected): what the end tells here.
  boost::optional<std::string> end_reason(std::int32_t status) const;
  /// This device's refusal of the files that `status` tells the service
  /// of, when the status is canceled and this device refused them
  /// (`refuse`): the service's record tells both parties.
  boost::optional<server::Refusal> end_refusal(std::int32_t status) const;
  /// Ends the transaction as canceled because this device refuses the
  /// files: `refusal` is what the record tells both parties, `reason` the
  /// words of this device's person (naming the folder).
  void refuse(const server::Refusal& refusal, const std::string& reason);
  /// What an end of kind `kind` (a record status) tells here: the
  /// transaction's reason, else the reason it was finished with, else what
  /// an end on the other side means.
  std::string end_text(std::int32_t kind) const;
  /// Tells the service the transaction was paused or resumed (suspends).
  virtual void on_paused(bool paused);
  /// Whether this device is the machine's own end of the transaction.
  virtual bool is_this_device() const;
  /// Called by the end state once the final state is set.
  virtual void on_end();
  /// Writes the resume record: the name of `entered`, off the engine
  /// thread; the machine goes on once it is on disk (suspends), after the
  /// transaction's own snapshot, unless `entered` is marked below.
  virtual void save_snapshot(const sched::fsm::State& entered);
  /// Marks `state` as one whose record the machine does not wait for: a
  /// restart that misses it comes back to the same state from the
  /// service's record (a state that only waits for the person, say), and
  /// what it shows is not held up by the disk.
  void resume_without_waiting(const sched::fsm::State& state);
  /// Announces a record status with its reason to the interface (the
  /// transfer_server_result event).
  virtual void notify(std::int32_t kind, const std::string& text);
  /// At the end: a transaction that failed, was canceled or rejected and
  /// has not told why tells it now, with its own reason or what the final
  /// `state` says of the other side.
  void announce_end(std::int32_t state);

  /// How a transition of a machine's table is taken.
  enum class Trigger {
    ends,      ///< the action of `from` ended normally
    opens,     ///< `barrier` opened, or is open as `from` is entered
    closes,    ///< `barrier` closed, or is closed as `from` is entered
    standard,  ///< the standard transitions of `from` (`to` unused)
  };
  /// One row of a machine's transition table.
  struct Transition {
    sched::fsm::State* from;
    sched::fsm::State* to;
    Trigger trigger;
    sched::Barrier* barrier = nullptr;
    bool interrupting = false;
  };
  /// Makes the state `state` (one of CommonState or of the machine's own
  /// enumeration) under its name, with `action`.
  template <class Named, class Action>
  sched::fsm::State* make_state(Named state, Action&& action) {
    return &machine.state_make(state_name(state), std::forward<Action>(action));
  }
  /// Adds the transitions of `table` in its order: of those leaving a
  /// state, the first that holds is taken.
  void add_transitions(const std::vector<Transition>& table);
  /// The done, cancel and fail transitions of `state` and its error
  /// transition to `state_fail`.
  void add_standard_transitions(sched::fsm::State& state);
  /// A transition taken when `barrier` opens (or is open on entry).
  sched::fsm::WaitableTransition& on_open(sched::fsm::State& from, sched::fsm::State& to,
                                          sched::Barrier& barrier, bool interrupting);
  /// A transition taken when `barrier` closes (or is closed on entry).
  sched::fsm::WaitableTransition& on_close(sched::fsm::State& from, sched::fsm::State& to,
                                           sched::Barrier& barrier, bool interrupting);
  /// Records `error` as the transaction's failure text unless one is set.
  void record_failure(std::exception_ptr error);
  /// Whether `error` is the service refusing a request for good (an answer
  /// of 400 to 499 but 408 and 429, a record gone or not found) rather
  /// than a failure that may pass.
  static bool refused(std::exception_ptr error);
  /// Runs `call`, a request to the service, until it succeeds (suspends):
  /// a failure that may pass is logged as failing `what` and tried again
  /// after a pause that grows from a second to about a minute, or sooner
  /// when the service's record changes; a refusal propagates.
  template <class Call>
  auto retrying(const char* what, Call&& call) -> decltype(call());
  /// Logs that `what` failed with `error` and is tried again.
  void log_retry(const char* what, std::exception_ptr error, std::int64_t pause_us) const;
  /// Waits before the next try of a request to the service: `pause`, or
  /// until its record changes; then grows `pause` (suspends).
  void pause_before_retry(std::int64_t& pause_us);
  /// The state of the resume record's name, or null.
  sched::fsm::State* resume_state() const;
  /// The name stored in the resume record; empty when there is none.
  std::string load_snapshot() const;

 private:
  void run_end();
  void run_fail();
  /// Delivers `status` (see set_status).
  void deliver_status(std::int32_t status);
  /// Saves the transaction with its record's status; a failure is logged.
  void save_status();
  /// The service refused `status`: takes the status its record holds.
  void take_service_status(std::int32_t status);
  /// The service's record `fresh` ended the transaction otherwise than
  /// with `status`: its end holds here too.
  void take_service_end(const server::Transaction& fresh, std::int32_t status);
  /// The service's record of the transaction, or null when it cannot be
  /// read now (logged). Suspends.
  std::unique_ptr<server::Transaction> read_service_record();
  /// Sends the failure report of the transaction's failure text, in a
  /// coroutine of its own: the machine does not wait for it.
  void send_failure_report();
  /// Removes the transaction's working folder with everything in it.
  void remove_working_folder();
  void pause();
  void resume();

  MachineHost* host_;
  /// The writer of the resume record, and the states it is not waited for.
  std::unique_ptr<PrivateFileSaver> resume_saver_;
  std::vector<const sched::fsm::State*> unawaited_;
  std::unique_ptr<sched::Thread> run_thread_;
  /// Signalled when the service's record changed.
  sched::Signal service_news_;
  /// A reason was announced (notify with a text).
  bool reason_told_ = false;
  /// This device's refusal of the files (`refuse`), told with the canceled
  /// status.
  boost::optional<server::Refusal> refusal_;
  /// Set while the end state runs (the working folder with the local
  /// copies goes last): a machine destroyed meanwhile lets it finish.
  bool ending_ = false;
};

template <class Call>
auto TransferMachine::retrying(const char* what, Call&& call) -> decltype(call()) {
  std::int64_t pause_us = 0;
  for (;;) {
    try {
      return call();
    } catch (const sched::Terminate&) {
      throw;
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (refused(error)) throw;
      log_retry(what, error, pause_us);
    }
    pause_before_retry(pause_us);
  }
}

}  // namespace machine
}  // namespace engine
