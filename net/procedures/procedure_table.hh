#pragma once
// Numbered remote procedures between two peers, one channel per call.
//
//     net::ProcedureTable table(mux);
//     auto size = table.add<std::uint64_t, std::uint32_t>("file_size");
//     size.set_handler([&](std::uint32_t i) { return files[i].size; });  // serving side
//     sched::Thread serve("serve", [&] { table.run(); });
//     std::uint64_t n = size.call(3);                                     // calling side
//
// Both peers register the same procedures in the same order, so that both
// give each the same number; only numbers travel. A request is the number
// (32-bit little-endian) followed by the arguments in their binary forms; a
// reply is the success marker and the result, or the failure marker and the
// error's text (see failure_answer.hh).
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "net/framing/channel.hh"
#include "net/framing/framed_stream.hh"
#include "net/limits.hh"
#include "net/procedures/procedure.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/printable.hh"
#include "vimo/serialization/binary/streams/binary_reader.hh"
#include "vimo/serialization/binary/streams/binary_writer.hh"

namespace net {

/// The names under which the procedure table's parts are also known.
using ProcedureTableBase = RpcBase;
using ProcedureHandler = BaseProcedure;
template <class R, class... Args>
using FunctionHandler = Procedure<R, Args...>;

/// FinalCallError is a failure that a handler (or the serve loop's error
/// hook) raises to have it answered and then end the serve loop.
class FinalCallError : public vimo::Exception {
 public:
  explicit FinalCallError(const std::string& message);
};

class ProcedureTable;

/// RemoteProcedure is a registered procedure of result R and arguments
/// Args: the calling side calls it, the serving side installs its handler.
/// A value object; the table must outlive it.
template <class R, class... Args>
class RemoteProcedure {
 public:
  RemoteProcedure() = default;
  RemoteProcedure(std::uint32_t number, std::string name, ProcedureTable* table)
      : number(number), name(std::move(name)), table(table) {}

  /// Installs the serving-side function; a second handler, or one for a
  /// number the table does not hold, is an assertion failure.
  void set_handler(const typename Procedure<R, Args...>::Function& function);
  /// Installs a serving-side function that answers in the result's binary
  /// form already (RawResult: the success marker, then the bytes that
  /// writing an R gives): a large result is written from where it is
  /// kept, without a copy of it as an R. The wire carries the same bytes.
  void set_raw_handler(const typename Procedure<RawResult, Args...>::Function& function);

  /// Runs the procedure on the peer and returns its result (suspends until
  /// the reply arrives). Raises net::ProtocolError with the peer's error as
  /// inner exception when the peer answers with a failure, the binary
  /// reader's error for a reply shorter than the result, net::SilentPeer
  /// or net::UnansweredCall past the table's call limit (see
  /// ProcedureTable::set_call_limit), and the connection's errors.
  R call(const Args&... arguments) const;
  /// The same for a raw result, whose packet may still carry its frame
  /// digest unchecked (a large one): the caller checks it (check_digest,
  /// or digest_holds on the pool) before it uses the result's bytes. A
  /// failure reply is checked before it is read.
  RawResult call_unchecked(const Args&... arguments) const;

  std::uint32_t number = 0;
  std::string name;
  ProcedureTable* table = nullptr;
};

/// HandlerRegistry is the registry of numbered, named handlers a procedure
/// table keeps: the next number (`word`) and a hashed map from number to
/// entry. It prints as a fixed label.
class HandlerRegistry : public ProcedureTableBase, public vimo::Printable {
 public:
  struct Entry {
    std::string name;
    std::unique_ptr<ProcedureHandler> handler;
  };

  explicit HandlerRegistry(ChannelMux& mux) : ProcedureTableBase(mux) {}
  std::size_t size() const { return entries_.size(); }
  void print(std::ostream& out) const override;

 protected:
  std::unordered_map<std::uint32_t, Entry> entries_;
};

/// ProcedureTable holds the numbered procedures of one peer connection and
/// serves the peer's calls. The multiplexer must outlive it, and it must
/// outlive its serve loop and every call in flight. Coroutines of the
/// multiplexer's scheduler only.
class ProcedureTable : public HandlerRegistry {
 public:
  using ErrorHook = std::function<void(std::exception_ptr)>;

  explicit ProcedureTable(ChannelMux& mux, std::string label = std::string());
  ~ProcedureTable() override;
  ProcedureTable(const ProcedureTable&) = delete;
  ProcedureTable& operator=(const ProcedureTable&) = delete;

  /// Registers a procedure under the next number (0, 1, 2, ...).
  template <class R, class... Args>
  RemoteProcedure<R, Args...> add(const std::string& name) {
    const std::uint32_t number = word++;
    entries_[number] = Entry{name, nullptr};
    return RemoteProcedure<R, Args...>(number, name, this);
  }

  /// Serves the peer's calls one at a time (suspends). Returns when the
  /// peer closes the connection, or after answering a call that failed
  /// with FinalCallError. Every failure of a call is answered and first
  /// handed to `hook` (when set), which may raise another error in its
  /// place. A request too short for a number and the connection's other
  /// errors leave the loop, net::SilentPeer among them when the serve
  /// limit is set and no call came for that long; so does the coroutine's
  /// termination (no reply).
  void run(const ErrorHook& hook = {});
  /// Serves every call in a coroutine of its own while it goes on
  /// accepting (suspends), at most limits::served_calls_max at once (the
  /// next call is accepted when one ends); replies leave as their handlers
  /// finish. Failures are answered as `run` answers them. Returns when the
  /// peer closes the connection, or once a call that failed with
  /// FinalCallError was answered, after terminating the calls in progress
  /// (they get no reply). The connection's other errors leave it, after
  /// the same termination, as do its own termination's.
  void run_concurrently(const ErrorHook& hook = {});

  /// Installs `handler` on `number` (see RemoteProcedure::set_handler).
  void install(std::uint32_t number, std::unique_ptr<ProcedureHandler> handler);
  /// Sends `request` on a new channel and returns the reply (suspends);
  /// without `check`, see Channel::read_quiet.
  Packet exchange(Packet& request, bool check = true);
  /// Answers the request `request` (its number already read) into `reply`,
  /// the call having come on channel `channel`.
  void dispatch(std::uint32_t number, Packet& request, Packet& reply, std::int32_t channel);
  /// The channel of the call whose handler runs now, from the handler's
  /// start until it first suspends (a concurrent call may change it then):
  /// what a handler reads first when it takes its answer's frame digest
  /// itself (net::digest_ahead, after channel_head of it).
  std::int32_t answering() const { return answering_; }
  /// Raises the error a failure reply carries, for procedure `name`.
  [[noreturn]] void raise_failure(const std::string& name,
                                  vimo::serialization::BinaryReader& reply) const;

  ChannelMux& multiplexer() const { return *mux; }
  void print(std::ostream& out) const override;

  /// How long a call waits for its answer (limits::call_time unless set;
  /// none waits for ever): counted from the moment the request went out,
  /// whatever else the connection brings, and counted anew each time the
  /// peer answers a call of ours that went out before it (the answers of
  /// a deep pipeline on a slow link come one after the other). Past it
  /// the call raises net::UnansweredCall, or net::SilentPeer when the
  /// connection brought nothing at all meanwhile.
  void set_call_limit(const sched::OptionalDuration& limit) { call_limit_ = limit; }
  const sched::OptionalDuration& call_limit() const { return call_limit_; }
  /// How long the serve loops wait for the peer's next call while the
  /// connection brings nothing; none (the default) waits for ever.
  void set_serve_limit(const sched::OptionalDuration& limit) { serve_limit_ = limit; }

 private:
  std::string label_;
  sched::OptionalDuration call_limit_ = limits::call_time;
  sched::OptionalDuration serve_limit_;
  /// The clocks of the calls in flight, oldest call first.
  std::list<sched::Clock::time_point> in_flight_;
  std::int32_t answering_ = 0;
};

/// Writes the failure reply for `error` into `reply`, after handing the
/// error to `hook` (whose own error takes its place). Returns whether the
/// serve loop must stop: the error is a FinalCallError.
bool encode_error_reply(const ProcedureTable::ErrorHook& hook,
                        vimo::serialization::BinaryWriter& reply, std::exception_ptr error);

/// Serves one call that arrived on `channel`: reads the request, runs the
/// procedure and sends the reply; a failure of the procedure is answered
/// (see encode_error_reply). Returns whether serving must stop: the call
/// failed with FinalCallError. Termination passes (no reply); a request
/// too short for a number and the errors of sending leave it.
bool serve_call(ProcedureTable& table, Channel& channel,
                const ProcedureTable::ErrorHook& hook = {});

/// Whether `error` says that the peer's stream has ended.
bool end_of_stream(const std::exception_ptr& error);

template <class R, class... Args>
void RemoteProcedure<R, Args...>::set_handler(
    const typename Procedure<R, Args...>::Function& function) {
  VIMO_ASSERT(table);
  table->install(number, std::make_unique<Procedure<R, Args...>>(name, function));
}

template <class R, class... Args>
void RemoteProcedure<R, Args...>::set_raw_handler(
    const typename Procedure<RawResult, Args...>::Function& function) {
  VIMO_ASSERT(table);
  table->install(number, std::make_unique<Procedure<RawResult, Args...>>(name, function));
}

template <class R, class... Args>
R RemoteProcedure<R, Args...>::call(const Args&... arguments) const {
  VIMO_ASSERT(table);
  Packet request;
  {
    vimo::serialization::BinaryWriter writer(request);
    writer.write(number);
    (writer.write_item(arguments), ...);
  }
  Packet reply = table->exchange(request);
  if constexpr (std::is_same_v<R, RawResult>) {
    // The reply may begin after a header its reader took off.
    const std::size_t at = reply.read_offset();
    if (reply.size() > at && reply.data()[at] != answer_failure)
      return RawResult{std::move(reply), at + 1};
  }
  vimo::serialization::BinaryReader reader(reply, reply.size());
  std::uint8_t status = answer_failure;
  reader.read(status);
  if (status == answer_failure) table->raise_failure(name, reader);
  if constexpr (std::is_void_v<R>) {
    std::uint8_t ignored;
    reader.read(ignored);
  } else if constexpr (std::is_same_v<R, RawResult>) {
    // Answered with success above.
    vimo::unreachable();
  } else {
    R result{};
    reader.read_item(result);
    return result;
  }
}

template <class R, class... Args>
RawResult RemoteProcedure<R, Args...>::call_unchecked(const Args&... arguments) const {
  static_assert(std::is_same_v<R, RawResult>, "only a raw result is taken unchecked");
  VIMO_ASSERT(table);
  Packet request;
  {
    vimo::serialization::BinaryWriter writer(request);
    writer.write(number);
    (writer.write_item(arguments), ...);
  }
  Packet reply = table->exchange(request, false);
  const std::size_t at = reply.read_offset();
  if (reply.size() > at && reply.data()[at] != answer_failure)
    return RawResult{std::move(reply), at + 1};
  check_digest(reply);
  vimo::serialization::BinaryReader reader(reply, reply.size());
  std::uint8_t status = answer_failure;
  reader.read(status);
  table->raise_failure(name, reader);
}

}  // namespace net
