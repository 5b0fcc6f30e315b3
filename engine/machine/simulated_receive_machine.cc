/*
 * Plays an incoming transfer in which no remote peer takes part: the file is already local and a
 * SimulatedTransfer delivers it. accept() and reject() do not change state themselves; each opens
 * a barrier that the transition table watches, and the machine moves on from there. transfer()
 * then runs the exchange, which sees the machine only through Owner, an adapter that passes on its
 * barriers, state and ids. Announcements go through notify(), which lets each kind of status out
 * once.
 */
#include "engine/machine/simulated_receive_machine.hh"

#include <boost/filesystem/path.hpp>

#include "engine/machine/machine_host.hh"
#include "engine/machine/machine_transaction.hh"
#include "engine/reports/notification_queue.hh"
#include "engine/transfer/simulated_transfer.hh"
#include "net/transfer/peer_transfer_owner.hh"
#include "server/records/device.hh"
#include "server/records/peer_transaction.hh"
#include "server/records/user.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.BuiltinReceiveMachine");

namespace engine {
namespace machine {

namespace {
constexpr const char* sender_device = "built-in";
constexpr const char* simulated_host = "simulated";
constexpr const char* rejected_text = "rejected";
}  // namespace

/// The machine as the simulated exchange sees it.
class BuiltinReceiveMachine::Owner : public net::PeerTransferOwner {
 public:
  // `stopped_` and `failed_` belong to this adapter, while completed() and pause() hand out the
  // machine's `done` and the transaction's flag barrier, so the exchange acts on those two
  // directly.
  explicit Owner(BuiltinReceiveMachine& machine)
      : machine_(machine), stopped_("stopped"), failed_("exchange failed") {}
  std::int32_t number() const override { return static_cast<std::int32_t>(machine_.id); }
  std::string transaction_id() const override { return machine_.transaction.server_id(); }
  sched::Barrier& completed() override { return machine_.done; }
  sched::Barrier& stopped() override { return stopped_; }
  sched::Barrier& failed() override { return failed_; }
  sched::Barrier& pause() override { return machine_.transaction.flag_barrier; }
  void set_transaction_state(std::int32_t state) override { machine_.set_transaction_state(state); }
  std::int32_t transaction_state() const override { return machine_.transaction_state(); }
  void set_error_text(const std::string& text) override { error = text; }
  // Constant answers: the real figure goes the other way, from the exchange to
  // BuiltinReceiveMachine::progress().
  bool finished() const override { return false; }
  double progress() const override { return 0.0; }
  net::PeerUser peer_user() override {
    return {machine_.record->sender_id, {sender_device}, false};
  }
  std::string own_device() const override {
    return machine_.host().current_device().id.to_string();
  }
  std::string error;

 private:
  BuiltinReceiveMachine& machine_;
  sched::Barrier stopped_;
  sched::Barrier failed_;
};

// Builds the owner, states and transitions first and calls run() last, since running needs them
// all. A record in any status but `created` goes straight to the end state, so a settled offer is
// not put to the user again.
BuiltinReceiveMachine::BuiltinReceiveMachine(MachineTransaction& transaction_, std::uint32_t id_,
                                             const Record& record_, const std::string& files_,
                                             const crypto::Identity&, std::int64_t delay_)
    : TransferMachine(transaction_, id_),
      record(record_),
      files(files_),
      delay(delay_),
      accepted_("accepted") {
  origin = "builtin-receive";
  owner_ = std::make_unique<Owner>(*this);
  state_waiting = make_state(BuiltinReceiveState::decision_wait, [this] {
    VIMO_LOG(2, "%s: waiting for the user", *this);
    set_transaction_state(transaction_state::waiting);
  });
  state_accepting =
      make_state(BuiltinReceiveState::accepting, [this] { VIMO_LOG(2, "%s: accepted", *this); });
  add_transitions({
      {state_waiting, nullptr, Trigger::standard},
      {state_accepting, nullptr, Trigger::standard},
      {state_waiting, state_accepting, Trigger::opens, &accepted_},
      {state_waiting, state_rejected, Trigger::opens, &rejected},
      {state_accepting, state_transfer, Trigger::ends},
      {state_transfer, state_finished, Trigger::ends},
      {state_resumable, state_transfer, Trigger::closes, &transaction.flag_barrier},
  });
  if (record->status == record_status::created) {
    if (NotificationQueue* q = queue()) {
      const std::string extension = boost::filesystem::path(files).extension().string();
      std::vector<std::string> extensions;
      // extension() keeps the dot: `a.txt` gives `.txt` and is posted as `txt`. A bare dot or no
      // extension leaves the list empty.
      if (extension.size() > 1) extensions.push_back(extension.substr(1));
      q->post_peer_transfer_summary(event_id(), record->sender_id, host().session_user().id, 1, 0,
                                    0, false, true, extensions);
    }
    run(*state_waiting);
  } else {
    run(*state_end);
  }
}

// stop() has to come while the members and overrides of this class still exist. The exchange goes
// next because it refers to `*owner_`.
BuiltinReceiveMachine::~BuiltinReceiveMachine() {
  stop();
  exchange_.reset();
}

// The destination is ignored; transfer() uses the host's download folder. The barrier opens last,
// so the mark is posted only for the first call and the device is on the record before the machine
// can move on.
void BuiltinReceiveMachine::accept(const boost::optional<std::string>&) {
  VIMO_LOG(2, "%s: accept", *this);
  if (NotificationQueue* q = queue(); q && !accepted_.opened())
    q->post_transfer_mark(event_id(), true);
  accepted = true;
  if (auto* peer = dynamic_cast<server::PeerTransaction*>(record.get()))
    peer->recipient_device_id = host().current_device().id;
  accepted_.open();
}

void BuiltinReceiveMachine::reject() {
  VIMO_LOG(2, "%s: reject", *this);
  // Told before the barrier opens, so the announcement that counts carries this text; later ones
  // of the same kind are dropped in notify().
  if (!rejected.opened()) notify(record_status::rejected, rejected_text);
  rejected.open();
}

void BuiltinReceiveMachine::notify(std::int32_t kind, const std::string& text) {
  VIMO_LOG(2, "%s: status %s%s%s", *this, kind, text.empty() ? "" : ": ", text);
  // The kind is noted before the queue is looked up, so a status that finds no queue still counts
  // as told.
  if (!told_.insert(kind).second) return;
  if (NotificationQueue* q = queue())
    q->post_transfer_server_result(event_id(), kind, text, true, transaction.canceled);
}

void BuiltinReceiveMachine::on_presence(const std::string&, bool online, const vimo::UUID&,
                                        bool connected) {
  sender_online = online && connected;
}

void BuiltinReceiveMachine::peer_available(const Endpoints&, const Endpoints&) {
  sender_available = true;
}

void BuiltinReceiveMachine::save_snapshot(const sched::fsm::State&) {}

// Zero until transfer() has made an exchange. The exchange is kept after it ends, so its last
// figure stays readable.
float BuiltinReceiveMachine::progress() const { return exchange_ ? exchange_->progress() : 0.0; }

void BuiltinReceiveMachine::transfer() {
  VIMO_LOG_SCOPE(2, "%s: simulating the reception of %s", *this, files);
  exchange_ = std::make_unique<transfer::SimulatedTransfer>(
      *owner_, files, host().download_folder(), std::chrono::microseconds(delay));
  exchange_->set_endpoints({{simulated_host, 0}}, {});
  exchange_->run();
  // run() can return after a failure, which shows only in the barrier; throwing turns it into an
  // error of the transfer state.
  if (owner_->failed().opened()) throw vimo::Error(owner_->error);
}

}  // namespace machine
}  // namespace engine
