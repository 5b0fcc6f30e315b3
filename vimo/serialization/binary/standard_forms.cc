#include "vimo/serialization/binary/standard_forms.hh"

#include <algorithm>
#include <new>

#include "vimo/bytes/exact_io.hh"
#include "vimo/core/log.hh"
#include "vimo/serialization/binary/limits.hh"

VIMO_LOG_COMPONENT("vimo.serialization.forms");

namespace vimo {
namespace serialization {

void BinaryForm<Buffer>::write(ObjectWriter& out, const Buffer& buffer) {
  // The bytes may be a password or a key: only their number is traced.
  out.write(std::uint64_t{buffer.size()});
  out.write(buffer.data(), buffer.size());
}

namespace {

void resize(Buffer& buffer, Buffer::Size size) {
  try {
    buffer.size(size);
  } catch (const std::bad_alloc&) {
    throw BinaryReadError();
  } catch (const std::length_error&) {
    throw BinaryReadError();
  }
}

}  // namespace

void BinaryForm<Buffer>::read(ObjectReader& in, Buffer& buffer, VersionTag) {
  std::uint64_t length = 0;
  in.read(length);
  if (length > limits::binary_buffer_bytes)
    throw TooLargeError(in.context(), "length", length, limits::binary_buffer_bytes);
  in.require(length, "buffer");
  auto size = static_cast<Buffer::Size>(length);
  if (in.remaining()) {
    // The stream holds the bytes: one resize, one read.
    resize(buffer, size);
    try {
      in.read(buffer.data(), size);
    } catch (...) {
      // No uninitialised bytes may pass for data.
      buffer.size(0);
      throw;
    }
    return;
  }
  // Unknown length left (a socket): grow only as the bytes arrive.
  Buffer::Size done = 0;
  resize(buffer, 0);
  while (done < size) {
    Buffer::Size step = std::min<Buffer::Size>(
        size - done, std::max<Buffer::Size>(done, limits::binary_growth_step));
    resize(buffer, done + step);
    try {
      in.read(buffer.data() + done, step);
    } catch (...) {
      buffer.size(done);
      throw;
    }
    done += step;
  }
}

void BinaryForm<Version>::write(ObjectWriter& out, const Version& version) {
  out.write(version.major);
  out.write(version.minor);
  out.write(version.third);
}

void BinaryForm<Version>::read(ObjectReader& in, Version& version, VersionTag tag) {
  in.read(version.major);
  in.read(version.minor);
  if (tag.value == 0)
    version.third = 0;
  else
    in.read(version.third);
}

}  // namespace serialization
}  // namespace vimo
