#pragma once
// What the file source's tests do to a file after it was added: its bytes
// written anew with its times put back, or another file of the same size
// and times put in its place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include <boost/filesystem.hpp>

#include "engine/machine/blocks/peer_file_source.hh"

namespace engine_test {

/// Writes `bytes` over the start of `path` in place, then puts its access
/// and modification times back. The status change time moves with the
/// file system's coarse clock: the rewrite waits (with a deadline) until
/// that clock has passed the file's, so that the rewrite shows as any real
/// one does.
inline void rewrite_keeping_times(const boost::filesystem::path& path, const std::string& bytes) {
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const boost::filesystem::path probe = path.parent_path() / ".clock-probe";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    std::ofstream(probe.string()) << "tick";
    struct stat now;
    ASSERT_EQ(::stat(probe.c_str(), &now), 0);
    if (engine::machine::changed_ns(now) > engine::machine::changed_ns(before)) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the file system's clock stands";
  }
  boost::filesystem::remove(probe);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const ssize_t wrote = ::pwrite(fd, bytes.data(), bytes.size(), 0);
  ::close(fd);
  ASSERT_EQ(wrote, static_cast<ssize_t>(bytes.size()));
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

/// Puts another file holding `bytes`, with the times of `path`, in its
/// place.
inline void replace_keeping_times(const boost::filesystem::path& path, const std::string& bytes) {
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const boost::filesystem::path other = path.string() + ".new";
  std::ofstream(other.string(), std::ios::binary) << bytes;
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
  boost::filesystem::rename(other, path);
}

}  // namespace engine_test
