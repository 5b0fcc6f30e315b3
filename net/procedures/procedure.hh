#pragma once
// Served peer procedures: decode the arguments of a request, call the
// served function, encode its answer.
//
//     net::Procedure<std::uint64_t, std::uint32_t> size("file_size",
//         [&](std::uint32_t id) { return source.file_size(id); });
//     size._call(request_reader, answer_writer);
//
// An answer is the success marker 1, then the result: an integer or a text
// as itself, an object in its binary form, or the byte 42 when the function
// returns nothing. Failures are answered by the serving loop with
// `write_failure` (failure_answer.hh).
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <boost/function.hpp>

#include "crypto/bytes.hh"
#include "net/framing/packet.hh"
#include "net/limits.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"
#include "vimo/serialization/binary/standard_forms.hh"
#include "vimo/serialization/binary/streams/binary_reader.hh"
#include "vimo/serialization/binary/streams/binary_writer.hh"

namespace net {

/// First byte of an answer to a call that succeeded.
constexpr std::uint8_t answer_success = 1;
/// First byte of an answer to a call that failed.
constexpr std::uint8_t answer_failure = 0;
/// The result byte of a procedure that returns nothing.
constexpr std::uint8_t answer_no_result = 42;

/// Bytes an answer carrying `result` takes, about: room made for it in
/// the reply at once. Small results keep the packet's first area.
inline std::size_t answer_size_hint(const crypto::Bytes& result) {
  return result.size() + limits::answer_framing_bytes;
}
inline std::size_t answer_size_hint(const std::string& result) {
  return result.size() + limits::answer_framing_bytes;
}
template <class R>
std::size_t answer_size_hint(const R&) {
  return 0;
}

/// RawResult is a result already in its binary form with the success
/// marker in front, in a packet of its own: a handler that returns one
/// hands its packet over as the answer, uncopied, and a call that returns
/// one gets the reply packet whole, `offset` at the result's first byte
/// (after the marker, and whatever framing came before it). The wire carries the same bytes as for
/// the result written in the ordinary way; large results (blocks) save their copies.
struct RawResult {
  Packet packet;
  std::size_t offset = 0;
};

/// BaseProcedure is a named procedure that a peer may call; the registry
/// owns procedures and deletes them through this class.
class BaseProcedure {
 public:
  explicit BaseProcedure(std::string name);
  virtual ~BaseProcedure();
  BaseProcedure(const BaseProcedure&) = delete;
  BaseProcedure& operator=(const BaseProcedure&) = delete;

  /// For logs and messages; never sent to the peer.
  const std::string& name() const { return name_; }

  /// Reads the arguments from `in`, calls the procedure and writes the
  /// answer to `out`. Runs in the coroutine serving the peer, which the
  /// served function may suspend. When decoding or the function raises,
  /// the error goes to the caller and nothing has been written; an
  /// encoding that fails may leave part of the answer in `out`, which the
  /// caller then discards.
  virtual void _call(vimo::serialization::BinaryReader& in,
                     vimo::serialization::BinaryWriter& out) = 0;

 private:
  std::string name_;
};

/// Procedure serves a function of result R and parameters Args: unsigned
/// 32- and 64-bit integers, texts and classes with a binary form.
template <class R, class... Args>
class Procedure : public BaseProcedure {
 public:
  static constexpr const char* vimo_log_component = "net.Procedure";
  using Function = boost::function<R(Args...)>;

  Procedure(std::string name, Function function)
      : BaseProcedure(std::move(name)), function(std::move(function)) {}

  void _call(vimo::serialization::BinaryReader& in,
             vimo::serialization::BinaryWriter& out) override {
    VIMO_LOG_SCOPE(2, "serving %s", this->name());
    // Arguments are read with the reader's bounds: a hostile length in a
    // request is refused before anything is allocated for it.
    std::tuple<std::decay_t<Args>...> arguments;
    std::apply([&](auto&... argument) { (in.read_item(argument), ...); }, arguments);
    if (!function) throw boost::bad_function_call();
    // The function runs before anything is written, so that one that fails
    // leaves the answer empty; the result goes straight into `out`, with
    // room for it made at once when `out` is a packet.
    if constexpr (std::is_void_v<R>) {
      std::apply(function, std::move(arguments));
      out.write(answer_success);
      out.write(answer_no_result);
    } else if constexpr (std::is_same_v<R, RawResult>) {
      RawResult result = std::apply(function, std::move(arguments));
      auto* packet = dynamic_cast<Packet*>(&out.stream());
      VIMO_ASSERT(packet && result.packet.size() > 0 && result.packet.data()[0] == answer_success);
      packet->take(std::move(result.packet));
    } else {
      const R result = std::apply(function, std::move(arguments));
      if (auto* packet = dynamic_cast<Packet*>(&out.stream()))
        packet->reserve(answer_size_hint(result));
      out.write(answer_success);
      out.write_item(result);
    }
    VIMO_LOG(2, "%s answered", this->name());
  }

  Function function;
};

}  // namespace net
