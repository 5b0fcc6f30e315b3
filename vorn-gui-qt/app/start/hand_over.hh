#pragma once
// app/start/: the command line, the single instance and the hand-over to the running one.
//
// The messages a later start hands to the running instance.
//
// On the socket each message is one frame: its payload's length (32-bit,
// big-endian), then the payload: the kind (one byte), the number of items
// (32-bit) and each item as its length (32-bit) and its bytes. Items are
// paths as the command line gave them (any byte but NUL) or the forwarded
// value (UTF-8). The running instance answers each message it took with
// one byte, `accepted`.
#include <cstdint>
#include <deque>
#include <vector>

#include <QByteArray>

namespace vorn {

struct StartOptions;

struct HandOver {
  enum class Kind : std::uint8_t {
    /// Nothing to do but bring the running instance forward.
    show = 0,
    add = 1,
    link = 2,
    /// A forwarded value for the model hub.
    forwarded = 3,
    /// The running instance signs out (no items).
    sign_out = 4,
  };

  Kind kind = Kind::show;
  /// The paths (add, link) or the one forwarded value.
  std::vector<QByteArray> items;

  bool operator==(const HandOver& other) const {
    return kind == other.kind && items == other.items;
  }
};

/// The byte the running instance answers a message with.
constexpr char hand_over_accepted = 0x06;

/// The messages a start with `options` hands over: the add or link request,
/// the forwarded value and the sign-out, in that order; `show` alone when there is
/// nothing else (null options, or only a start-up value, which is the
/// running engine's no longer). A relative path is made whole from this
/// start's working folder: the running instance has a folder of its own.
std::vector<HandOver> hand_over_messages(const StartOptions* options);

/// The working folder as the system names it, bytes unchanged; empty when
/// it cannot be told (then a relative path stays as given and is refused).
QByteArray working_folder();

/// `path` as it is when it starts with '/' (or is empty), otherwise joined
/// to `folder` with one '/'.
QByteArray whole_path(const QByteArray& path, const QByteArray& folder);

/// The frame of `message`. Raises HandOverError when it is over the limits
/// or an item holds a NUL byte.
QByteArray encode(const HandOver& message);

/// HandOverReader takes the bytes of one connection in whatever pieces they
/// arrive and yields each whole message; two frames back to back stay two.
class HandOverReader {
 public:
  /// Takes `bytes`; raises HandOverError (and takes nothing more) for a
  /// frame that breaks the format or the limits.
  void feed(const QByteArray& bytes);
  /// Whether a whole message waits.
  bool has_message() const { return !messages_.empty(); }
  /// The oldest waiting message.
  HandOver take();
  /// Bytes of an unfinished frame.
  std::size_t pending() const { return buffer_.size(); }

 private:
  QByteArray buffer_;
  std::deque<HandOver> messages_;
  bool failed_ = false;
};

}  // namespace vorn
