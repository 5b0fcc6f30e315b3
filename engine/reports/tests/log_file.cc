// The engine's log file across engines of one process.
#include "engine/reports/log_file.hh"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <boost/filesystem.hpp>

#include "engine/texts.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.tests.LogFile");

namespace {

namespace bfs = boost::filesystem;

std::string read(const bfs::path& path) {
  std::ifstream in(path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first engine of a process empties what an earlier process left; a
// second one (signed out and in again) writes on after the first one's
// lines instead of wiping them.
TEST(LogFile, TheFirstOfAProcessEmptiesTheFileLaterOnesWriteOn) {
  const bfs::path folder = bfs::temp_directory_path() / bfs::unique_path("log-file-%%%%%%%%");
  bfs::create_directories(folder);
  const bfs::path path = folder / "engine.log";
  std::ofstream(path.string()) << "left by an earlier run\n";
  vimo::os::setenv(engine::texts::env_log_file, path.string(), true);
  {
    engine::LogFile first;
    ASSERT_TRUE(first.active());
    VIMO_LOG(1, "the first engine's line");
  }
  {
    engine::LogFile second;
    VIMO_LOG(1, "the second engine's line");
  }
  vimo::os::unsetenv(engine::texts::env_log_file);
  const std::string text = read(path);
  EXPECT_EQ(std::string::npos, text.find("left by an earlier run")) << text;
  const std::size_t first = text.find("the first engine's line");
  const std::size_t second = text.find("the second engine's line");
  EXPECT_NE(std::string::npos, first) << text;
  EXPECT_NE(std::string::npos, second) << text;
  EXPECT_LT(first, second) << text;
  bfs::remove_all(folder);
}

}  // namespace
