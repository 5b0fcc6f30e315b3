/*
 * Checks which attempts of a long series get reported and which file extensions a list of paths
 * yields.
 */
#include "engine/machine/transfer_reports.hh"

#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem.hpp>

namespace {

namespace bfs = boost::filesystem;
using engine::machine::file_extensions;
using engine::machine::quiet_attempt;

// From 0 to 2000 just 30 attempts are reported: 11 up to 10, 8 tens, 9 hundreds and 2 thousands.
// So 20 is reported and 21 is not, 1000 is and 1100 is not.
TEST(TransferReports, AttemptsThinOutByTheirOrder) {
  std::vector<std::int64_t> reported;
  for (std::int64_t n = 0; n <= 2000; ++n)
    if (!quiet_attempt(n)) reported.push_back(n);
  std::vector<std::int64_t> expected;
  for (std::int64_t n = 0; n <= 10; ++n) expected.push_back(n);
  for (std::int64_t n = 20; n < 100; n += 10) expected.push_back(n);
  for (std::int64_t n = 100; n < 1000; n += 100) expected.push_back(n);
  expected.push_back(1000);
  expected.push_back(2000);
  EXPECT_EQ(reported, expected);
}

// Upper and lower case stay apart, the dot in the folder d.e gives nothing, and only the last part
// of g.tar.gz counts. The result is sorted, not in the order of the paths.
TEST(TransferReports, ExtensionsOfEveryFileOnceInOrder) {
  const bfs::path base = bfs::temp_directory_path() / bfs::unique_path("extensions-%%%%%%%%");
  for (const char* name : {"f/a.txt", "f/b.TXT", "f/c", "f/d.e/f.txt", "g.tar.gz", ".profile"}) {
    bfs::create_directories((base / name).parent_path());
    std::ofstream((base / name).string()) << "x";
  }
  EXPECT_EQ(file_extensions({(base / "f").string()}), (std::vector<std::string>{"TXT", "txt"}));
  EXPECT_EQ(file_extensions({(base / ".profile").string(), (base / "g.tar.gz").string()}),
            (std::vector<std::string>{"gz", "profile"}));
  bfs::remove_all(base);
}

}  // namespace
