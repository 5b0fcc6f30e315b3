#pragma once
// What the storage tests share: a temporary folder, files of known bytes,
// the resumable-upload storage of testing/storage, and coroutines.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <boost/filesystem.hpp>

#include "http/request/request.hh"
#include "store_server.hh"

namespace store_test {

namespace bfs = boost::filesystem;
using objectstore::testing::run_coroutine;

/// `size` bytes that differ from file to file (seeded by `seed`).
inline std::string pattern(std::size_t size, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& c : bytes) c = static_cast<char>(random());
  return bytes;
}

inline void write_file(const bfs::path& path, const std::string& bytes) {
  bfs::create_directories(path.parent_path());
  std::ofstream(path.string(), std::ios::binary) << bytes;
}

inline std::string read_file(const bfs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// TempFolder is a fresh folder removed at the end of the test.
class TempFolder {
 public:
  TempFolder() : path(bfs::temp_directory_path() / bfs::unique_path("store-test-%%%%%%%%")) {
    bfs::create_directories(path);
  }
  ~TempFolder() {
    boost::system::error_code ignored;
    bfs::remove_all(path, ignored);
  }
  bfs::path path;
};

/// UploadStorage runs testing/storage/upload_server.py over a folder of
/// its own, with a fault plan.
class UploadStorage {
 public:
  explicit UploadStorage(const std::string& plan = "")
      : process_({"/usr/bin/python3",
                  std::string(OBJECTSTORE_TESTING_DIR) + "/storage/upload_server.py",
                  folder.path.string(), plan}) {}
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(process_.port()) + path;
  }
  /// Appends steps to the plan (suspends).
  void plan(const std::string& steps) {
    http::Request request(url("/_plan"), http::POST);
    request << steps;
    request.status();
  }
  /// The request log, one line per request (suspends).
  std::vector<std::string> log() {
    http::Request request(url("/_log"), http::GET);
    std::string text = request.response().string();
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
      auto end = text.find('\n', begin);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(begin, end - begin));
      begin = end + 1;
    }
    return lines;
  }
  TempFolder folder;

 private:
  objectstore::testing::ChildProcess process_;
};

}  // namespace store_test

namespace store_test {

/// Probe is a program started by a test with its standard output on a
/// pipe: `wait_for` reads it up to a line holding a text, `finish` reads
/// it to its end and waits for the program; a probe still running at the
/// end is killed.
class Probe {
 public:
  explicit Probe(const std::vector<std::string>& argv);
  ~Probe();
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  /// The output up to and with the first line holding `text`.
  std::string wait_for(const std::string& text);
  /// Everything it printed; waits until it has ended.
  std::string finish();
  void kill_hard();

 private:
  int pid_ = -1;
  int output_ = -1;
  std::string seen_;
};

}  // namespace store_test
