#pragma once
// Reading a compressed archive file through our own decoder, so that the
// stream's checksums are checked to its last byte: libarchive's own gzip
// reader checks no trailer, and it stops reading at the archive's end
// marker, before the checksums that follow it.

#include <archive.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "vimo/bytes/buffer.hh"

namespace vimo {
namespace archive {
namespace detail {

/// The compression of an archive file, told by its first bytes.
enum class Compression { none, gzip, bzip2 };

/// The compression of `file`, by its magic bytes; none for anything else
/// (libarchive then tells the format, or refuses it). Throws vimo::Error
/// when the file cannot be read.
Compression compression_of(const boost::filesystem::path& file);

/// Decoder is the decompressed byte stream of one gzip or bzip2 file
/// (concatenated streams included), handed to libarchive block by block.
/// Damage (a checksum that does not match, data that does not decode, a
/// stream cut short) is a vimo::archive::Damaged error.
class Decoder {
 public:
  Decoder(const boost::filesystem::path& file, Compression compression);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  /// The next decompressed bytes: sets `block` and returns their count, 0
  /// at the end of the last stream. Throws Damaged or vimo::Error.
  std::size_t read(const void** block);

  /// Decodes whatever libarchive left unread after the archive's end, so
  /// that the checks at the end of the stream run. Throws Damaged.
  void finish();

  /// A libarchive read callback over a Decoder passed as client data:
  /// nothing may be thrown through libarchive, so a failure is kept (see
  /// rethrow_failure) and reported to it as its error text and a fatal
  /// status.
  static la_ssize_t read_callback(struct ::archive* a, void* decoder, const void** block);

  /// Throws the failure read_callback kept, if any: the error behind a
  /// libarchive call that failed while reading through this decoder.
  void rethrow_failure() const;

 private:
  class Codec;
  class Gzip;
  class Bzip2;

  void fill_input();

  const boost::filesystem::path file_;
  std::FILE* in_;
  std::unique_ptr<Codec> codec_;
  Buffer input_;
  Buffer output_;
  std::size_t input_at_ = 0;    // first unconsumed byte of input_
  std::size_t input_size_ = 0;  // bytes of input_ filled
  bool input_ended_ = false;
  bool in_stream_ = true;  // inside a compressed stream, not between two
  bool ended_ = false;     // the last stream ended
  std::exception_ptr failure_;
};

}  // namespace detail
}  // namespace archive
}  // namespace vimo
