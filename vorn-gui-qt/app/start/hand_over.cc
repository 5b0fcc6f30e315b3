/*
 * Turns a start's options into messages, messages into length-prefixed frames, and a received byte
 * stream back into messages. encode and decode_payload mirror each other, so a change to the
 * layout or to a limit has to be made in both. The reader buffers bytes until a frame is whole,
 * then decodes and queues it; the first broken frame ends that reader's use for good.
 */
#include "vorn-gui-qt/app/start/hand_over.hh"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include <QtEndian>

#include "vimo/core/format.hh"
#include "vorn-gui-qt/app/errors.hh"
#include "vorn-gui-qt/app/limits.hh"
#include "vorn-gui-qt/app/start/start_options.hh"

namespace vorn {

namespace {

constexpr std::size_t length_bytes = 4;
// The kind byte and the item count, 5 bytes in all: the smallest valid payload, which is a message
// without items.
constexpr std::size_t head_bytes = 1 + length_bytes;

void append_length(QByteArray& out, std::size_t length) {
  char bytes[length_bytes];
  qToBigEndian(static_cast<quint32>(length), bytes);
  out.append(bytes, length_bytes);
}

std::uint32_t read_length(const char* at) { return qFromBigEndian<quint32>(at); }

// One payload, checked whole: every length inside it, the kind, the count
// and the items' bytes.
HandOver decode_payload(const char* data, std::size_t size) {
  if (size < head_bytes) throw HandOverError("a hand-over message too short for its head");
  HandOver message;
  const auto kind = static_cast<std::uint8_t>(data[0]);
  // sign_out is the highest kind; a kind added after it is refused here until this bound moves
  // too.
  if (kind > static_cast<std::uint8_t>(HandOver::Kind::sign_out))
    throw HandOverError(vimo::format_string("a hand-over message of unknown kind %s", int(kind)));
  message.kind = static_cast<HandOver::Kind>(kind);
  const std::uint32_t count = read_length(data + 1);
  if (count > limits::hand_over_paths_max)
    throw HandOverError(vimo::format_string("a hand-over message of %s items", count));
  std::size_t at = head_bytes;
  for (std::uint32_t i = 0; i < count; ++i) {
    // `at` never passes `size`, so this unsigned difference cannot wrap. Both checks come before
    // the bytes they cover are read.
    if (size - at < length_bytes) throw HandOverError("a hand-over item cut short");
    const std::uint32_t length = read_length(data + at);
    at += length_bytes;
    if (length > size - at) throw HandOverError("a hand-over item longer than its message");
    QByteArray item(data + at, static_cast<int>(length));
    if (item.contains('\0')) throw HandOverError("a hand-over item holding a NUL byte");
    message.items.push_back(std::move(item));
    at += length;
  }
  // For one item "/a" the payload is 1 + 4 + 4 + 2 = 11 bytes, and `at` goes from 5 to 9 to 11.
  if (at != size) throw HandOverError("bytes after the last item of a hand-over message");
  if ((message.kind == HandOver::Kind::show || message.kind == HandOver::Kind::sign_out) &&
      !message.items.empty())
    throw HandOverError("a hand-over message that takes no items with items");
  if (message.kind == HandOver::Kind::forwarded && message.items.size() != 1)
    throw HandOverError("a forwarded hand-over message without exactly one value");
  return message;
}

}  // namespace

QByteArray working_folder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Only a buffer that is too small is worth another try; any other error ends the search at
    // once. The size doubles from 4096, and the last attempt is made with 2 MiB.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return QByteArray();
    buffer.resize(buffer.size() * 2);
  }
  return QByteArray(buffer.data());
}

QByteArray whole_path(const QByteArray& path, const QByteArray& folder) {
  // The join is purely textual: "b" in "/home" gives "/home/b", in "/" it gives "/b", and parts
  // such as ".." stay as they are.
  if (path.isEmpty() || path.startsWith('/') || folder.isEmpty()) return path;
  return folder.endsWith('/') ? folder + path : folder + '/' + path;
}

std::vector<HandOver> hand_over_messages(const StartOptions* options) {
  std::vector<HandOver> messages;
  if (options != nullptr && (options->link || options->add)) {
    HandOver request;
    // When both options are set, link wins and a single request carries the paths.
    request.kind = options->link ? HandOver::Kind::link : HandOver::Kind::add;
    const QByteArray folder = working_folder();
    for (const std::string& path : options->paths)
      request.items.push_back(
          whole_path(QByteArray(path.data(), static_cast<int>(path.size())), folder));
    messages.push_back(std::move(request));
  }
  if (options != nullptr && !options->forwarded_value.isEmpty())
    messages.push_back({HandOver::Kind::forwarded, {options->forwarded_value.toUtf8()}});
  if (options != nullptr && options->sign_out) messages.push_back({HandOver::Kind::sign_out, {}});
  if (messages.empty()) messages.push_back({HandOver::Kind::show, {}});
  return messages;
}

QByteArray encode(const HandOver& message) {
  if (message.items.size() > limits::hand_over_paths_max)
    throw HandOverError(
        vimo::format_string("%s paths are more than a start can hand over", message.items.size()));
  QByteArray payload;
  payload.append(static_cast<char>(message.kind));
  append_length(payload, message.items.size());
  for (const QByteArray& item : message.items) {
    if (item.contains('\0')) throw HandOverError("a path holding a NUL byte cannot be handed over");
    append_length(payload, static_cast<std::size_t>(item.size()));
    payload.append(item);
    // Checked after each item, so an oversized request stops early. The frame's own length field
    // is not counted, which matches what feed compares with the same limit.
    if (static_cast<std::size_t>(payload.size()) > limits::hand_over_bytes_max)
      throw HandOverError("the paths are more than a start can hand over");
  }
  QByteArray frame;
  append_length(frame, static_cast<std::size_t>(payload.size()));
  frame.append(payload);
  return frame;
}

void HandOverReader::feed(const QByteArray& bytes) {
  if (failed_) throw HandOverError("a hand-over connection already sent a broken message");
  buffer_.append(bytes);
  // One piece may complete several frames or none, so the loop runs until the rest is less than a
  // frame.
  while (static_cast<std::size_t>(buffer_.size()) >= length_bytes) {
    const std::uint32_t length = read_length(buffer_.constData());
    // The announced length is checked before its payload is awaited; otherwise a huge value would
    // keep the buffer growing.
    if (length > limits::hand_over_bytes_max) {
      failed_ = true;
      buffer_.clear();
      throw HandOverError(vimo::format_string("a hand-over message of %s bytes", length));
    }
    if (static_cast<std::size_t>(buffer_.size()) < length_bytes + length) break;
    try {
      messages_.push_back(decode_payload(buffer_.constData() + length_bytes, length));
    } catch (const HandOverError&) {
      // Once a frame is broken, the start of the next one cannot be told, so the rest of the
      // stream is given up.
      failed_ = true;
      buffer_.clear();
      throw;
    }
    buffer_.remove(0, static_cast<int>(length_bytes + length));
  }
}

// Call only while has_message() is true: front() on an empty deque is undefined.
HandOver HandOverReader::take() {
  HandOver message = std::move(messages_.front());
  messages_.pop_front();
  return message;
}

}  // namespace vorn
