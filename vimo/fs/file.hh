#pragma once
// The file layer: an owner of an operating-system file descriptor with
// whole-buffer reads and writes, and the free functions built on it.

#include <cstdint>

#include <boost/filesystem/path.hpp>

#include "vimo/bytes/buffer.hh"

namespace vimo {
namespace fs {

/// File is the owner of one open file descriptor: movable, not copyable,
/// closed on destruction. Failures raise boost::filesystem::filesystem_error
/// with the path and the system's errno.
class File {
 public:
  enum class Mode {
    /// An existing file, read from offset 0.
    read = 0,
    /// Created when missing; neither emptied nor positioned at its end:
    /// writes start at offset 0 and overwrite.
    write = 1,
    /// Created when missing; every write goes to the end and reaches the
    /// disk before it returns.
    append = 2,
  };

  File();
  File(const boost::filesystem::path& path, Mode mode);
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  const boost::filesystem::path& path() const { return path_; }
  /// Writes all of data at the current position; throws with ENOENT when
  /// the file was removed from its path meanwhile.
  void write(const Buffer& data);
  /// Reads up to size bytes at the current position: fewer near the end of
  /// the file, none at or past it.
  Buffer read(std::uint64_t size);
  /// Reads up to size bytes at offset, and leaves the position after them.
  Buffer read(std::uint64_t offset, std::uint64_t size);
  /// Flushes the file's data and metadata to the disk.
  void sync();
  int descriptor() const { return fd_; }

 private:
  void close() noexcept;

  int fd_;
  boost::filesystem::path path_;
};

/// Appends data to the file at path, created when missing.
void append(const boost::filesystem::path& path, const Buffer& data);
/// Reads up to size bytes of the file at path, from offset.
Buffer read(const boost::filesystem::path& path, std::uint64_t offset, std::uint64_t size);
/// Sets the length of the existing file at path, growing or cutting it.
void resize(const boost::filesystem::path& path, std::uint64_t size);

}  // namespace fs
}  // namespace vimo
