/*
 * Turns a gzip or bzip2 file into a plain byte stream that libarchive pulls through read_callback.
 * compression_of tells the format from the first bytes, and the constructor picks the matching
 * codec. read moves file bytes into input_, steps the codec over them and hands out output_
 * itself, so a block holds only until the next read. An exception on the way is kept in failure_
 * for rethrow_failure to raise once the libarchive call has failed. finish comes last and decodes
 * what libarchive left, so the final checksums are reached.
 */
#include "vimo/archive/decoder.hh"

#include <bzlib.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "vimo/archive/archive.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/limits.hh"

VIMO_LOG_COMPONENT("vimo.archive.Decoder");

namespace bfs = boost::filesystem;

namespace vimo {
namespace archive {
namespace detail {

namespace {

constexpr Byte gzip_magic[] = {0x1f, 0x8b};
constexpr Byte bzip2_magic[] = {'B', 'Z', 'h'};

// The length is tested first, so memcmp never reads past a short input: a lone 0x1f is not taken
// for gzip.
template <std::size_t n>
bool starts_with(const Byte* data, std::size_t size, const Byte (&magic)[n]) {
  return size >= n && std::memcmp(data, magic, n) == 0;
}

}  // namespace

Compression compression_of(const bfs::path& file) {
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) throw Error(format_string("cannot open %s: %s", file, std::strerror(errno)));
  // Four bytes cover the longer magic, which has three. Only the bytes got are compared, so an
  // empty file gives none.
  Byte head[4] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, in);
  std::fclose(in);
  if (starts_with(head, got, gzip_magic)) return Compression::gzip;
  if (starts_with(head, got, bzip2_magic)) return Compression::bzip2;
  return Compression::none;
}

// One decompression library behind the decoder's loop.
class Decoder::Codec {
 public:
  struct Step {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    bool stream_end = false;
  };
  virtual ~Codec() = default;
  /// Decodes from `in` into `out`; damage throws Damaged.
  virtual Step step(const Byte* in, std::size_t in_size, Byte* out, std::size_t out_size) = 0;
  /// Gets ready for a stream concatenated after the one that ended.
  virtual void restart() = 0;
  /// Whether a stream of this kind starts at `in`; undecided (false) below
  /// magic_size bytes.
  virtual bool starts_stream(const Byte* in, std::size_t size) const = 0;
  virtual std::size_t magic_size() const = 0;
};

class Decoder::Gzip : public Decoder::Codec {
 public:
  explicit Gzip(const bfs::path& file) : file_(file) {
    // 16 + the window bits: the gzip wrapper, whose CRC and length are checked.
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK)
      throw Error(format_string("cannot start decompressing %s", file_));
  }
  ~Gzip() override { inflateEnd(&z_); }

  Step step(const Byte* in, std::size_t in_size, Byte* out, std::size_t out_size) override {
    z_.next_in = const_cast<Byte*>(in);
    // The size narrows to uInt here, so a chunk must fit that type or the consumed count below
    // would be wrong.
    z_.avail_in = static_cast<uInt>(in_size);
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(out_size);
    const int status = inflate(&z_, Z_NO_FLUSH);
    Step step;
    // zlib counts avail_in down to what it left: 100 bytes given and 30 left means 70 consumed.
    step.consumed = in_size - z_.avail_in;
    step.produced = out_size - z_.avail_out;
    step.stream_end = status == Z_STREAM_END;
    // Z_BUF_ERROR only says that no progress was possible, so it passes as a step of zero bytes,
    // and read judges that.
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
      throw Damaged(format_string("the gzip data of %s is damaged: %s", file_,
                                  z_.msg ? z_.msg : zError(status)));
    return step;
  }
  // Keeps the allocated state and the gzip wrapper setting; the buffer pointers are set anew by
  // each step.
  void restart() override { inflateReset(&z_); }
  bool starts_stream(const Byte* in, std::size_t size) const override {
    return starts_with(in, size, gzip_magic);
  }
  std::size_t magic_size() const override { return sizeof gzip_magic; }

 private:
  const bfs::path file_;
  z_stream z_{};
};

class Decoder::Bzip2 : public Decoder::Codec {
 public:
  explicit Bzip2(const bfs::path& file) : file_(file) { start(); }
  ~Bzip2() override { BZ2_bzDecompressEnd(&s_); }

  Step step(const Byte* in, std::size_t in_size, Byte* out, std::size_t out_size) override {
    s_.next_in = reinterpret_cast<char*>(const_cast<Byte*>(in));
    s_.avail_in = static_cast<unsigned>(in_size);
    s_.next_out = reinterpret_cast<char*>(out);
    s_.avail_out = static_cast<unsigned>(out_size);
    const int status = BZ2_bzDecompress(&s_);
    Step step;
    step.consumed = in_size - s_.avail_in;
    step.produced = out_size - s_.avail_out;
    step.stream_end = status == BZ_STREAM_END;
    // bzlib has no counterpart to Z_BUF_ERROR: a call that gets nowhere still returns BZ_OK, and
    // read notices it by the zero counts.
    if (status != BZ_OK && status != BZ_STREAM_END)
      throw Damaged(format_string("the bzip2 data of %s is damaged (code %s)", file_, status));
    return step;
  }
  void restart() override {
    // bzlib has no reset call, so the old state is freed before start makes a new one; otherwise
    // it would leak.
    BZ2_bzDecompressEnd(&s_);
    start();
  }
  bool starts_stream(const Byte* in, std::size_t size) const override {
    return starts_with(in, size, bzip2_magic);
  }
  std::size_t magic_size() const override { return sizeof bzip2_magic; }

 private:
  void start() {
    // Null allocators select malloc and free. Should the init fail, the state pointer is still
    // null, and the destructor's end call merely returns an error.
    s_ = bz_stream{};
    if (BZ2_bzDecompressInit(&s_, 0, 0) != BZ_OK)
      throw Error(format_string("cannot start decompressing %s", file_));
  }

  const bfs::path file_;
  bz_stream s_{};
};

Decoder::Decoder(const bfs::path& file, Compression compression)
    : file_(file),
      in_(std::fopen(file.c_str(), "rb")),
      input_(Buffer::Size(limits::archive_decode_chunk)),
      output_(Buffer::Size(limits::archive_decode_chunk)) {
  if (!in_) throw Error(format_string("cannot open %s: %s", file, std::strerror(errno)));
  // A constructor that throws never gets its destructor run, so the file must be closed here.
  try {
    switch (compression) {
      case Compression::gzip:
        codec_ = std::make_unique<Gzip>(file);
        break;
      case Compression::bzip2:
        codec_ = std::make_unique<Bzip2>(file);
        break;
      case Compression::none:
        throw Error(format_string("%s is not compressed", file));
    }
  } catch (...) {
    std::fclose(in_);
    throw;
  }
  VIMO_LOG(2, "decoding %s", file);
}

Decoder::~Decoder() { std::fclose(in_); }

void Decoder::fill_input() {
  // Moves the unread tail to the front, so that a magic split across two reads becomes contiguous.
  // With 100 bytes filled and 99 used, the last byte goes to index 0 and fread appends from index
  // 1. The buffer must have room left, since a zero-byte read is taken for the end.
  if (input_at_ > 0) {
    std::memmove(input_.data(), input_.data() + input_at_, input_size_ - input_at_);
    input_size_ -= input_at_;
    input_at_ = 0;
  }
  const std::size_t got =
      std::fread(input_.data() + input_size_, 1, input_.size() - input_size_, in_);
  if (got == 0) {
    if (std::ferror(in_)) throw Error(format_string("cannot read %s", file_));
    input_ended_ = true;
  }
  input_size_ += got;
}

std::size_t Decoder::read(const void** block) {
  while (!ended_) {
    const std::size_t available = input_size_ - input_at_;
    // Inside a stream one byte is enough to go on; between streams the whole magic is needed. A
    // single byte left after a gzip stream causes refills until a second byte or the end of the
    // file arrives.
    if (available == 0 || (!in_stream_ && available < codec_->magic_size())) {
      if (!input_ended_) {
        fill_input();
        continue;
      }
      // The input ran out before the codec reported the stream's end, so its trailer was never
      // checked. in_stream_ starts out true, so an empty file lands here too.
      if (in_stream_ && available == 0)
        throw Damaged(format_string("the compressed data of %s is cut short", file_));
    }
    if (!in_stream_) {
      if (available == 0) {
        ended_ = true;
        break;
      }
      if (!codec_->starts_stream(input_.data() + input_at_, available)) {
        // As gzip and bzip2 themselves do: what follows the last stream is
        // no part of the data.
        VIMO_WARNING("%s: %s bytes after the compressed data ignored", file_, available);
        ended_ = true;
        break;
      }
      // Needed before the next step, because the codec is still in its ended state. The first
      // stream skips this, as the constructor left the codec ready.
      codec_->restart();
      in_stream_ = true;
    }
    const Codec::Step step =
        codec_->step(input_.data() + input_at_, available, output_.data(), output_.size());
    input_at_ += step.consumed;
    if (step.stream_end) {
      in_stream_ = false;
      // The end of the file shows only when a read returns nothing. If that has not happened yet,
      // the next pass refills and either finds another stream or ends.
      if (input_at_ == input_size_ && input_ended_) ended_ = true;
    }
    // With nothing produced the loop goes on, since returning 0 would tell libarchive that the
    // data ended. The last bytes are returned even when ended_ was just set; the next call gives
    // 0.
    if (step.produced > 0) {
      *block = output_.data();
      return step.produced;
    }
    // Given input and room, both libraries move; standing still is damage.
    if (step.consumed == 0 && !step.stream_end)
      throw Damaged(format_string("the compressed data of %s does not decode", file_));
  }
  return 0;
}

void Decoder::finish() {
  const void* block;
  std::size_t drained = 0;
  // The bytes are dropped; decoding them is what makes the codec compare the checksums. If the end
  // was already reached, read returns 0 at once.
  for (std::size_t n; (n = read(&block)) > 0;) drained += n;
  VIMO_LOG(3, "%s: %s bytes after the archive's end decoded", file_, drained);
}

la_ssize_t Decoder::read_callback(struct ::archive* a, void* client, const void** block) {
  auto* decoder = static_cast<Decoder*>(client);
  try {
    return static_cast<la_ssize_t>(decoder->read(block));
  } catch (const std::exception& e) {
    decoder->failure_ = std::current_exception();
    // The text goes through "%s", so a percent sign in a file name is not read as a format.
    archive_set_error(a, EIO, "%s", e.what());
    return ARCHIVE_FATAL;
  }
}

void Decoder::rethrow_failure() const {
  // Does nothing when no failure was kept, so callers follow it with their own error.
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace detail
}  // namespace archive
}  // namespace vimo
