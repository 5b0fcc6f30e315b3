/*
 * Helpers that let tests exchange files with a shell command and find their stored data, with
 * temporary files kept in one directory per process.
 */
#include "openssl_tool.hh"

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

namespace crypto::testing {

namespace {
std::string temp_dir() {
  static const std::string dir = [] {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/crypto_tests.XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}
}  // namespace

std::string write_temp(const std::string& name, const std::string& contents) {
  std::string path = temp_dir() + "/" + std::to_string(::getpid()) + "_" + name;
  // The unnamed stream closes at the end of the statement, so the contents are on file before the
  // path is returned.
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

std::string data_path(const std::string& name) {
  return std::string(CRYPTO_TEST_DATA) + "/" + name;
}

}  // namespace crypto::testing
