/*
 * Drives a transfer through its states, from reaching the peer to running the exchange, and leaves
 * the actual work to virtual hooks. The constructor lays out the states and transitions, and run
 * decides whether the peer has a device and then executes the machine. Calls from outside, namely
 * set_endpoints, clear_endpoints and update_devices, do not change state themselves: they open and
 * close barriers on which the transitions wait. The owner's completed, stopped and pause barriers
 * steer the machine in the same way, while errors thrown by the hooks lead to a retry or to fatal.
 */
#include "net/transfer/peer_transfer.hh"

#include <ostream>

#include "net/framing/frame_error.hh"
#include "sched/exceptions.hh"
#include "sched/net/errors.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("net.PeerTransfer");

namespace net {

PeerTransferOwner::~PeerTransferOwner() = default;

namespace {
constexpr const char* machine_pattern = "peer transfer %s";
constexpr const char* completed_text = "%s: the transfer completed elsewhere";   // A
constexpr const char* done_text = "%s: everything was transferred";              // B
constexpr const char* reconnect_text = "%s: connection lost, connecting again";  // C
constexpr auto status_delay = std::chrono::seconds(5);
}  // namespace

std::ostream& operator<<(std::ostream& out, const Endpoint& endpoint) {
  return out << endpoint.host << ":" << endpoint.port;
}

// Writes "[a:1, b:2]", and "[]" for an empty list.
std::ostream& operator<<(std::ostream& out, const std::vector<Endpoint>& endpoints) {
  out << "[";
  for (std::size_t i = 0; i < endpoints.size(); ++i) out << (i ? ", " : "") << endpoints[i];
  return out << "]";
}

// Only builds the machine; the hooks are called from run, when the derived object is complete. The
// transitions keep references to the owner's barriers, so the owner must outlive this object.
PeerTransfer::PeerTransfer(PeerTransferOwner& owner)
    : owner_(&owner),
      machine_(vimo::format_string(machine_pattern, owner.number())),
      device_present_("device present"),
      device_absent_("device absent"),
      endpoints_present_("endpoints present"),
      endpoints_absent_("endpoints absent"),
      endpoints_moved_("endpoints moved") {
  // No endpoints are known at first. From here on one barrier of the endpoint pair is open and the
  // other closed, whereas the device pair stays undecided until run calls update_devices.
  endpoints_absent_.open();
  using sched::fsm::State;
  auto& m = machine_;
  State& starting = m.state_make("starting", [this] {
    progress_check();
    start();
  });
  State& setting_up = m.state_make("setting_up", [this] {
    progress_check();
    set_up();
  });
  State& connecting = m.state_make("connecting", [this] {
    mark_waiting();
    connect();
  });
  // Kept so that connecting() can compare the machine's current state by address.
  connecting_ = &connecting;
  State& awaiting_endpoints = m.state_make("awaiting_endpoints", [this] {
    progress_check();
    wait_for_endpoints();
  });
  State& transferring = m.state_make("transferring", [this] {
    // Stops a delayed change of the shown state. If the connection is lost and restored after 3
    // seconds, a timer left running would show connecting at 5 seconds, in the middle of the new
    // exchange.
    status_timer_.reset();
    owner_->set_transaction_state(transaction_state::transferring);
    transfer();
  });
  State& paused =
      m.state_make("paused", [this] { owner_->set_transaction_state(transaction_state::paused); });
  State& awaiting_device = m.state_make("awaiting_device", [this] { wait_for_device(); });
  State& finished = m.state_make("finished", [this] { finish(); });

  // A transition on a barrier, taken at once when it is open already.
  const auto on = [&m](State& from, State& to, sched::Barrier& barrier, bool preempt) {
    // With preempt the transition interrupts the action of the state it leaves; without it the
    // action first runs to its end. The pointer is returned so that callers can attach an action.
    return &m.transition_add(from, to, {&barrier}, preempt,
                             [&barrier] { return barrier.opened(); });
  };
  const auto logs = [this](sched::fsm::Transition* t, int level, const char* text) {
    // The lambda keeps the text as a bare pointer, so only strings that live as long as the
    // program may be passed. Any level other than 1 is logged at 2.
    t->action = [this, level, text] {
      if (level == 1)
        VIMO_LOG(1, text, *this);
      else
        VIMO_LOG(2, text, *this);
    };
  };
  constexpr const char* moved = "%s: endpoints or devices changed";

  // Transitions 1 and 2 end a transfer that is already complete; the unconditional 3 is for the
  // rest.
  on(starting, finished, owner.completed(), false);                                    // 1
  m.transition_add(starting, finished, [this] { return owner_->finished(); });         // 2
  m.transition_add(starting, setting_up);                                              // 3
  // These two do not preempt, so set_up finishes publishing before the machine moves on. One of
  // the two endpoint barriers is open at that time, which decides the way.
  on(setting_up, connecting, endpoints_present_, false);                               // 4
  on(setting_up, awaiting_endpoints, endpoints_absent_, false);                        // 5
  logs(on(connecting, awaiting_endpoints, endpoints_absent_, true), 2, moved);         // 6
  logs(on(awaiting_endpoints, connecting, endpoints_present_, true), 2, moved);        // 7
  logs(on(awaiting_endpoints, awaiting_device, device_absent_, true), 2, moved);       // 8
  // Leads to awaiting_endpoints even when the endpoints are known; their barrier is then open, and
  // transition 7 goes on to connecting at once.
  logs(on(awaiting_device, awaiting_endpoints, device_present_, true), 2, moved);      // 9
  logs(on(transferring, finished, owner.completed(), true), 1, completed_text);        // 10
  logs(on(awaiting_endpoints, finished, owner.completed(), true), 1, completed_text);  // 11
  // Goes through the virtual done, so a derived kind's own rule decides here, while transition 2
  // asks the owner directly.
  const auto is_done = [this] { return done(); };
  logs(&m.transition_add(transferring, finished, is_done), 1, done_text);                    // 12
  logs(&m.transition_add(awaiting_device, finished, is_done), 1, done_text);                 // 13
  logs(&m.transition_add(awaiting_endpoints, finished, is_done), 1, done_text);              // 14
  // Has no condition: a normal return of connect means that a connection is ready for transfer.
  m.transition_add(connecting, transferring);                                                // 15
  // The device barrier is still open on arrival in connecting, so the machine goes on from there
  // to awaiting_device.
  on(transferring, connecting, device_absent_, true);                                        // 16
  // Network and frame errors during the exchange cost only the connection. What these three
  // catches leave goes to the general one below and ends the transfer.
  logs(&m.transition_add_catch<Error>(transferring, connecting, false), 2, reconnect_text);  // 17
  m.transition_add_catch<FrameError>(transferring, connecting, false).action_exception =
      [this](std::exception_ptr e) {  // 18
        VIMO_WARNING("%s: %s", *this, vimo::exception_string(e));
      };
  m.transition_add_catch<FrameDigestError>(transferring, connecting, false).action = [this] {
    VIMO_LOG(2, "%s: a damaged frame, connecting again", *this);  // 19
  };
  m.transition_add_catch(transferring, finished).action_exception = [this](std::exception_ptr e) {
    // This failure is logged at level 2, unlike the fatal errors of the other states, which are
    // logged as errors. The owner gets the text and the signal in either case.
    fatal(e, false);  // 20
  };
  for (State* s : {&setting_up, &connecting, &awaiting_endpoints, &transferring})  // 22-25
    on(*s, finished, owner.stopped(), true);
  m.transition_add_catch(setting_up, finished).action_exception = [this](std::exception_ptr e) {
    fatal(e, true);  // 26
  };
  m.transition_add_catch(awaiting_endpoints, finished).action_exception =
      [this](std::exception_ptr e) { fatal(e, true); };  // 27
  // A transition from connecting to itself runs the state's action again, so the next connect
  // reads the endpoints anew.
  m.transition_add_catch<Error>(connecting, connecting, false).action_exception =
      [this](std::exception_ptr e) {  // 28
        VIMO_LOG(2, "%s: connecting failed: %s", *this, vimo::exception_string(e));
      };
  m.transition_add_catch(connecting, finished).action_exception = [this](std::exception_ptr e) {
    fatal(e, true);  // 29
  };
  // A pause interrupts whatever these states are doing. Its end leads back to starting, so
  // completion is checked and the endpoints are published again before any new connection.
  for (State* s : {&starting, &setting_up, &connecting, &awaiting_endpoints, &transferring,
                   &awaiting_device})  // 30-35
    on(*s, paused, owner.pause(), true);
  sched::Barrier& pause = owner.pause();
  m.transition_add(paused, starting, {&pause.inverted()}, true,
                   [&pause] { return !pause.opened(); });  // 36
  // The owner's stop also ends a wait for a device, so that `stopped` is
  // reached from every state (paused goes by way of starting).
  on(awaiting_device, finished, owner.stopped(), true);
  on(starting, finished, owner.stopped(), true);
  on(paused, finished, owner.stopped(), true);
  // A side that only answers has no endpoints of the peer to lose: the
  // device's going is what ends its wait for a connection.
  logs(on(connecting, awaiting_device, device_absent_, true), 2, moved);
  // The service holds the endpoints of the peer device's transfer that
  // published last: an attempt may dial those of one that has ended, while
  // the ones of this transfer come a moment later. (Those of another
  // running transfer of the device serve as well: its directory hands the
  // connection over, so only used-up ones are given up.)
  on(connecting, connecting, endpoints_moved_, true)->action = [this] {
    VIMO_LOG(2, "%s: the peer's endpoints moved: connecting to them", *this);
    // Must be closed here: a transition on an open barrier is taken at once, so the machine would
    // otherwise restart connecting without end.
    endpoints_moved_.close();
  };

  m.state_entered.connect(
      [this](sched::fsm::State& state) { VIMO_LOG(2, "%s: state %s", *this, state.name); });
  m.transition_taken.connect(
      [this](sched::fsm::Transition& transition) { VIMO_LOG(2, "%s: %s", *this, transition); });
}

// The timer's callback uses this object and its owner, so it must not fire during the destruction.
PeerTransfer::~PeerTransfer() { status_timer_.reset(); }

void PeerTransfer::print(std::ostream& out) const {
  out << "peer transfer (" << owner_->number() << ")";
}

double PeerTransfer::progress() const { return owner_->progress(); }

bool PeerTransfer::done() const { return owner_->finished(); }

void PeerTransfer::progress_check() {
  // Compares exactly, so a progress of 0.999 still counts as waiting.
  if (progress() == 1.0)
    owner_->set_transaction_state(transaction_state::transferred);
  else
    mark_waiting();
}

// A state other than transferring is replaced at once. While transferring is shown, the change is
// put off, so that a short interruption is not visible.
void PeerTransfer::mark_waiting() {
  if (owner_->transaction_state() != transaction_state::transferring) {
    owner_->set_transaction_state(transaction_state::connecting);
    return;
  }
  VIMO_LOG(2, "%s: showing the wait in a while", *this);
  // Each call restarts the delay. If the connection is lost at 0 seconds and connecting is entered
  // again at 3, the wait is shown at 8 instead of 5.
  status_timer_.reset();
  status_timer_ = std::make_unique<sched::Timer>("peer transfer status", status_delay, [this] {
    // The state may have become paused or transferred during the delay, and neither may be
    // overwritten.
    if (owner_->transaction_state() == transaction_state::transferring)
      owner_->set_transaction_state(transaction_state::connecting);
  });
}

void PeerTransfer::fatal(std::exception_ptr error, bool error_level) {
  const std::string text = vimo::exception_string(error);
  if (error_level)
    VIMO_ERROR("%s: %s", *this, text);
  else
    VIMO_LOG(2, "%s: fatal: %s", *this, text);
  // The text is stored before the barrier opens, so that whoever waits for the failure finds it
  // there.
  owner_->set_error_text(text);
  owner_->failed().open();
}

void PeerTransfer::set_endpoints(const std::vector<Endpoint>& first,
                                 const std::vector<Endpoint>& second) {
  VIMO_LOG(2, "%s: endpoints %s and %s", *this, first, second);
  // Must be computed before the lists are overwritten. The first endpoints, or the first after a
  // withdrawal, do not count as moved, because opening endpoints_present_ is enough to start a
  // connection. Receiving the same lists again does not count either.
  const bool moved =
      endpoints_present_.opened() && (first != first_endpoints_ || second != second_endpoints_);
  first_endpoints_ = first;
  second_endpoints_ = second;
  endpoints_absent_.close();
  endpoints_present_.open();
  // Outside connecting no restart is needed, since the next attempt reads the stored lists anyway.
  if (!moved || !connecting()) return;
  endpoints_newer_ = true;
  // An attempt still busy with its old addresses is left alone; endpoints_used_up opens the
  // barrier later if they fail. If they have already failed, the restart is due now.
  if (endpoints_spent_) endpoints_moved_.open();
}

// Both flags describe the current attempt only, so each attempt has to call this when it reads the
// lists. A flag left from an earlier one could trigger a needless restart.
void PeerTransfer::endpoints_taken() {
  endpoints_newer_ = false;
  endpoints_spent_ = false;
}

// Counterpart of set_endpoints: the restart needs both spent and newer endpoints, and whichever
// comes second opens the barrier.
void PeerTransfer::endpoints_used_up() {
  endpoints_spent_ = true;
  if (endpoints_newer_) endpoints_moved_.open();
}

void PeerTransfer::clear_endpoints() {
  VIMO_LOG(2, "%s: endpoints withdrawn", *this);
  // A restart that is still due is cancelled, because no endpoints remain to connect to. The
  // machine leaves connecting through endpoints_absent_ instead.
  endpoints_moved_.close();
  first_endpoints_.clear();
  second_endpoints_.clear();
  endpoints_present_.close();
  endpoints_absent_.open();
}

void PeerTransfer::update_devices() {
  // The lookup comes before any barrier is touched, so an error in it leaves the last decision
  // standing.
  const PeerUser user = owner_->peer_user();
  bool present = false;
  // When both sides are the same user, this device does not count as its own peer: with own device
  // A, the list {A} means no device, while {A, B} means one is present.
  if (user.self) {
    const std::string own = owner_->own_device();
    for (const auto& device : user.devices) present = present || device != own;
  } else {
    present = !user.devices.empty();
  }
  VIMO_LOG(2, "%s: the peer user %s a device", *this, present ? "has" : "has no");
  if (present) {
    // The opposite barrier is closed first, so the two are not open together.
    device_absent_.close();
    device_present_.open();
  } else {
    device_present_.close();
    device_absent_.open();
  }
}

void PeerTransfer::run() {
  VIMO_LOG(2, "%s: running %s", *this, machine_);
  // Decides the device barriers before the machine starts, since its transitions test them. It
  // stands outside the try block, so a lookup error reaches the caller without being logged as a
  // failure of the machine.
  update_devices();
  begin();
  try {
    machine_.run();
  } catch (const sched::Terminate&) {
    // Termination is the ordinary way to end a coroutine from outside, so it is passed on without
    // a failure message.
    throw;
  } catch (...) {
    VIMO_LOG(2, "%s: the machine failed: %s", *this, vimo::exception_string());
    throw;
  }
}

}  // namespace net
