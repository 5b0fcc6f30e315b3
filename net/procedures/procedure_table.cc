/*
 * Carries numbered procedure calls over a multiplexer, in both directions. A caller's request goes
 * out through `exchange` on a channel of its own, and `raise_failure` turns a failure reply into
 * an exception. On the serving side, `run` and `serve_call` read the number, let `dispatch` run
 * the handler, and send its reply or one built by `encode_error_reply`. `run` answers calls in
 * turn, while `run_concurrently` gives each a coroutine. A handler must be installed before the
 * peer calls it, or that call is answered with a failure.
 */
#include "net/procedures/procedure_table.hh"

#include <algorithm>
#include <ostream>

#include "net/framing/frame_error.hh"
#include "net/limits.hh"
#include "net/procedures/failure_answer.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "sched/net/errors.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/scope.hh"
#include "sched/sync/signal.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"

VIMO_LOG_COMPONENT("net.ProcedureTable");

namespace net {

namespace {
constexpr const char* unknown_number = "no procedure number %s";
constexpr const char* no_handler = "procedure %s is not served here";
constexpr const char* remote_failure = "%s failed on the peer: %s";
constexpr const char* peer_gone = "%s: the peer has gone";
constexpr const char* call_pattern = "call %s";

// The procedure number at the front of a request.
std::uint32_t read_number(Packet& request) {
  // Reading moves the packet's own position, so `dispatch` goes on at the arguments.
  vimo::serialization::BinaryReader reader(request, request.size());
  std::uint32_t number = 0;
  reader.read(number);
  return number;
}
}  // namespace

FinalCallError::FinalCallError(const std::string& message) : vimo::Exception(message) {}

void HandlerRegistry::print(std::ostream& out) const { out << "handlers"; }

ProcedureTable::ProcedureTable(ChannelMux& mux, std::string label)
    : HandlerRegistry(mux), label_(std::move(label)) {}

ProcedureTable::~ProcedureTable() = default;

void ProcedureTable::install(std::uint32_t number, std::unique_ptr<ProcedureHandler> handler) {
  auto entry = entries_.find(number);
  VIMO_ASSERT(entry != entries_.end());
  // `add` leaves the handler null, so a number can be filled once, by either a plain or a raw
  // handler.
  VIMO_ASSERT(!entry->second.handler);
  entry->second.handler = std::move(handler);
}

Packet ProcedureTable::exchange(Packet& request, bool check) {
  Channel channel(*mux);
  VIMO_LOG(3, "%s: request of %s bytes on %s", *this, request.size(), channel);
  // The entry is made before sending, so the list keeps the order in which calls began; the time
  // is taken again once the request is out, so that sending does not count against the limit.
  const auto clock = in_flight_.insert(in_flight_.end(), sched::Clock::now());
  // Erases the entry on errors and termination too; the other calls' list iterators stay valid.
  const vimo::Finally forget([&] { in_flight_.erase(clock); });
  channel.write(request);
  *clock = sched::Clock::now();
  // The read gets a pointer to the clock, not a copy, so another call's answer can extend this
  // wait while it is suspended.
  Packet reply = channel.read_within(ReadLimits{call_limit_, call_limit_, &*clock}, check);
  const auto now = sched::Clock::now();
  // An answer restarts the wait of the calls begun after this one. With calls sent at 0 s and 1 s
  // and the first answered at 20 s, the second's clock moves from 1 s to 20 s; an answer to the
  // second leaves the first's clock alone.
  for (auto later = std::next(clock); later != in_flight_.end(); ++later)
    *later = std::max(*later, now);
  return reply;
}

void ProcedureTable::raise_failure(const std::string& name,
                                   vimo::serialization::BinaryReader& reply) const {
  std::string message;
  reply.read(message);
  std::uint16_t count = 0;
  // `write_failure` sends a count of 0, but a peer may send frames, and their fields must be read
  // in exactly this order.
  reply.read(count);
  std::vector<vimo::StackFrame> frames;
  for (std::uint16_t i = 0; i < count; ++i) {
    vimo::StackFrame frame;
    std::uint32_t address = 0;
    reply.read(frame.symbol);
    reply.read(frame.mangled);
    reply.read(frame.demangled);
    reply.read(address);
    reply.read(frame.offset);
    frame.address = address;
    frames.push_back(std::move(frame));
  }
  VIMO_LOG(2, "%s: %s failed on the peer: %s", *this, name, message);
  ProtocolError error(vimo::format_string(remote_failure, name, message));
  // The outer error names the procedure; the inner one keeps the peer's bare text and frames for
  // callers that want the cause.
  error.inner_exception(
      std::make_unique<vimo::Exception>(vimo::Backtrace(std::move(frames)), message));
  throw error;
}

void ProcedureTable::dispatch(std::uint32_t number, Packet& request, Packet& reply,
                              std::int32_t channel) {
  auto entry = entries_.find(number);
  if (entry == entries_.end()) throw vimo::Exception(vimo::format_string(unknown_number, number));
  if (!entry->second.handler)
    throw vimo::Exception(vimo::format_string(no_handler, entry->second.name));
  VIMO_LOG(2, "%s: calling %s", *this, entry->second.name);
  // The number took 4 bytes that `size()` still counts. `read_number` fails on a shorter request,
  // so the subtraction cannot wrap.
  const std::size_t left = request.size() - 4;
  vimo::serialization::BinaryReader in(request, left);
  vimo::serialization::BinaryWriter out(reply);
  // Nothing suspends between here and the handler's start.
  answering_ = channel;
  entry->second.handler->_call(in, out);
  VIMO_LOG(2, "%s: %s returned", *this, entry->second.name);
}

bool encode_error_reply(const ProcedureTable::ErrorHook& hook,
                        vimo::serialization::BinaryWriter& reply, std::exception_ptr error) {
  // The hook comes before the FinalCallError test, so it can end serving by raising one, or keep
  // the loop going by raising something else in its place. Termination is not an answer and passes
  // through.
  if (hook) {
    try {
      hook(error);
    } catch (const sched::Terminate&) {
      throw;
    } catch (...) {
      error = std::current_exception();
    }
  }
  bool stop = false;
  try {
    std::rethrow_exception(error);
  } catch (const FinalCallError&) {
    stop = true;
  } catch (...) {
  }
  write_failure(reply, error);
  return stop;
}

bool end_of_stream(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ConnectionClosed&) {
    return true;
  } catch (const ShortRead&) {
    // The byte stream ended where a frame should have begun or inside one.
    return true;
  } catch (...) {
    return false;
  }
}

void ProcedureTable::run(const ErrorHook& hook) {
  for (;;) {
    VIMO_LOG(2, "%s waits for a request", *this);
    bool stop = false;
    try {
      Channel channel = mux->accept(serve_limit_);
      Packet request = channel.read();
      const std::uint32_t number = read_number(request);
      VIMO_LOG(2, "%s: request for number %s", *this, number);
      Packet reply;
      std::exception_ptr failure;
      // Only the handler's failures are caught here and answered. Errors of accepting, reading or
      // sending go to the outer handlers, so a ConnectionClosed raised inside a handler is not
      // mistaken for the end of this peer's stream.
      try {
        dispatch(number, request, reply, channel.id());
      } catch (const sched::Terminate&) {
        VIMO_LOG(2, "%s: serve loop terminated", *this);
        throw;
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) {
        // A fresh packet: an answer whose encoding failed may have begun.
        Packet failure_reply;
        vimo::serialization::BinaryWriter writer(failure_reply);
        stop = encode_error_reply(hook, writer, failure);
        channel.write(failure_reply);
      } else {
        channel.write(reply);
      }
    } catch (const sched::Terminate&) {
      throw;
    } catch (...) {
      if (!end_of_stream(std::current_exception())) throw;
      VIMO_LOG(2, peer_gone, *this);
      return;
    }
    // Tested only after the write, so the final failure has been sent before the loop ends.
    if (stop) {
      VIMO_LOG(2, "%s: final call answered, serve loop ends", *this);
      return;
    }
  }
}

bool serve_call(ProcedureTable& table, Channel& channel, const ProcedureTable::ErrorHook& hook) {
  Packet request = channel.read();
  const std::uint32_t number = read_number(request);
  VIMO_LOG(4, "%s: call of number %s", table, number);
  Packet reply;
  std::exception_ptr failure;
  try {
    table.dispatch(number, request, reply, channel.id());
  } catch (const sched::Terminate&) {
    VIMO_LOG(2, "%s: call of number %s terminated", table, number);
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    channel.write(reply);
    return false;
  }
  // A reply the handler began is replaced by the failure reply.
  Packet failure_reply;
  vimo::serialization::BinaryWriter writer(failure_reply);
  // As in `run`, the verdict is returned only after the reply is written.
  const bool stop = encode_error_reply(hook, writer, failure);
  channel.write(failure_reply);
  return stop;
}

void ProcedureTable::run_concurrently(const ErrorHook& hook) {
  sched::Barrier ended("serving ended");
  sched::Signal slot_free("served call ended");
  std::size_t running = 0;
  std::uint64_t count = 0;
  std::exception_ptr error;
  // After what its coroutines use: a termination that ends the wait below
  // ends them (their last act signals `slot_free`) before that goes.
  sched::Scope scope;
  scope.run_background("accept calls", [&] {
    try {
      for (;;) {
        while (running >= limits::served_calls_max) sched::wait(slot_free);
        auto channel = std::make_shared<Channel>(mux->accept(serve_limit_));
        // `count` only numbers the coroutines' names; `running` is what the limit is held against,
        // and it rises before the coroutine starts.
        ++count;
        ++running;
        // The coroutine shares ownership of its channel, because the loop's own pointer goes away
        // at the end of the iteration.
        scope.run_background(vimo::format_string(call_pattern, count), [&, channel] {
          // Frees the slot however the call ends; otherwise failed calls would use up the limit
          // and accepting would stop.
          const vimo::Finally done([&] {
            --running;
            slot_free.signal_one();
          });
          try {
            if (serve_call(*this, *channel, hook)) {
              VIMO_LOG(2, "%s: final call answered, serving ends", *this);
              ended.open();
            }
          } catch (const sched::Terminate&) {
            throw;
          } catch (...) {
            // A call that cannot be read or answered ends without a reply;
            // the loop goes on with the others.
            VIMO_LOG(2, "%s: a call ended without reply: %s", *this, vimo::exception_string());
          }
        });
      }
    } catch (const sched::Terminate&) {
      throw;
    } catch (...) {
      // Stored before the barrier opens, because the waiting coroutine reads it afterwards. After
      // a final call it stays null, which means a normal return.
      error = std::current_exception();
      ended.open();
    }
  });
  sched::wait(ended);
  // Ends the accept loop and the calls still running before the outcome is judged, so they are
  // stopped on a normal return and on a rethrow alike.
  scope.terminate_now();
  if (!error) return;
  if (end_of_stream(error)) {
    VIMO_LOG(2, peer_gone, *this);
    return;
  }
  VIMO_LOG(2, "%s: serving stopped: %s", *this, vimo::exception_string(error));
  std::rethrow_exception(error);
}

void ProcedureTable::print(std::ostream& out) const {
  out << "procedures";
  if (!label_.empty()) out << " " << label_;
  out << " (" << entries_.size() << ")";
}

}  // namespace net
