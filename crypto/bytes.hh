#pragma once
// Owned byte strings and views of bytes: what every cryptographic operation
// takes and returns.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vimo/bytes/buffer.hh"
#include "vimo/core/printable.hh"
#include "vimo/serialization/serializer.hh"

namespace crypto {

/// Bytes is an owned byte string, the result of every digest, HMAC, cipher
/// and public-key operation. Copies are deep; a move takes the storage.
///
///     crypto::Bytes digest = crypto::hash(std::string("abc"), crypto::DigestAlgorithm::sha256);
class Bytes : public vimo::Printable {
 public:
  /// Marker of the blank constructor used by readers before they fill a value.
  struct Blank {};

  /// Empty, with storage.
  Bytes();
  /// `size` bytes, contents not initialised (output space of the operations).
  /// A size above 32 bits raises crypto::Error.
  explicit Bytes(std::int64_t size);
  Bytes(const void* data, std::size_t size);
  explicit Bytes(const std::string& text);
  explicit Bytes(const vimo::Buffer& buffer);
  explicit Bytes(vimo::Buffer&& buffer) noexcept;
  /// No storage at all: size 0, null data pointer.
  explicit Bytes(Blank);
  /// Reads the named-field form.
  explicit Bytes(vimo::serialization::SerializerIn& input);
  Bytes(const Bytes& other);
  Bytes(Bytes&& other) noexcept;
  Bytes& operator=(const Bytes& other);
  Bytes& operator=(Bytes&& other) noexcept;
  ~Bytes() override;

  unsigned char* data() { return buffer_.data(); }
  const unsigned char* data() const { return buffer_.data(); }
  std::size_t size() const { return buffer_.size(); }
  bool empty() const { return buffer_.empty(); }
  vimo::Buffer& buffer() { return buffer_; }
  const vimo::Buffer& buffer() const { return buffer_; }

  /// Keeps the first bytes; grows the storage when needed.
  void resize(std::size_t size);
  void shrink_to_fit();
  /// Overwrites the contents with zeros (OPENSSL_cleanse), for secrets.
  void wipe();

  std::string string() const { return std::string(reinterpret_cast<const char*>(data()), size()); }

  /// Named-field form: one field, the bytes.
  void serialize(vimo::serialization::Serializer& serializer);

  /// Hexadecimal, abbreviated past limits::bytes_print_max bytes.
  void print(std::ostream& out) const override;

 private:
  vimo::Buffer buffer_;
};

/// Overwrites every byte `text` holds, its whole storage included, with
/// zeros (OPENSSL_cleanse, which the compiler keeps), then empties it: for
/// secrets held as text.
void wipe(std::string& text);

/// BytesView is a non-owning view of bytes owned elsewhere; the input of the
/// operations. The viewed storage must outlive the view.
class BytesView : public vimo::Printable {
 public:
  BytesView() = default;
  BytesView(const void* data, std::size_t size);
  BytesView(const Bytes& bytes) : BytesView(bytes.data(), bytes.size()) {}
  BytesView(const std::string& text) : BytesView(text.data(), text.size()) {}
  BytesView(const std::vector<unsigned char>& bytes) : BytesView(bytes.data(), bytes.size()) {}
  BytesView(const vimo::Buffer& buffer) : BytesView(buffer.data(), buffer.size()) {}
  BytesView(vimo::ReadOnlyWeakBuffer view) : BytesView(view.data(), view.size()) {}
  operator vimo::ReadOnlyWeakBuffer() const { return {data_, size_}; }
  ~BytesView() override;

  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

  void print(std::ostream& out) const override;

 private:
  std::uint32_t size_ = 0;
  const unsigned char* data_ = nullptr;
};

/// Contents compare: equal sizes and bytes are equal; a shorter string orders
/// first; equal sizes order by bytes as unsigned values.
bool operator==(const BytesView& a, const BytesView& b);
bool operator!=(const BytesView& a, const BytesView& b);
bool operator<(const BytesView& a, const BytesView& b);
bool operator<=(const BytesView& a, const BytesView& b);

}  // namespace crypto
