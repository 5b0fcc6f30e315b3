// The interface reaches the engine only through engine/facade/: no source of
// the interface includes another header of the engine or of the libraries
// below it (networking, the service's client, storage, crypto, scheduling).
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

namespace {

namespace fs = boost::filesystem;

/// "file:line: include" for each include of a header of the engine (outside
/// the facade) or of a library below it in the sources below `root`.
std::vector<std::string> engine_includes(const fs::path& root) {
  static const std::regex include(
      R"(^\s*#\s*include\s+"((engine|net|server|http|crypto|sched)/[^"]*)\")");
  std::vector<std::string> found;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
    const std::string extension = it->path().extension().string();
    if (!fs::is_regular_file(it->path()) || (extension != ".cc" && extension != ".hh")) continue;
    std::ifstream in(it->path().string());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch match;
      if (std::regex_search(line, match, include) && match[1].str().rfind("engine/facade/", 0) != 0)
        found.push_back(fs::relative(it->path(), root).string() + ":" + std::to_string(number) +
                        ": " + match[1].str());
    }
  }
  return found;
}

TEST(EngineDoor, TheInterfaceIncludesOnlyTheFacadesHeaders) {
  const fs::path root(TOLVANE_INTERFACE_SOURCE);
  ASSERT_TRUE(fs::is_directory(root / "hub" / "models")) << root;
  EXPECT_EQ(std::vector<std::string>(), engine_includes(root));
}

TEST(EngineDoor, AnIncludeOfAnEngineHeaderIsFound) {
  const fs::path folder = fs::temp_directory_path() / fs::unique_path("door-%%%%%%%%");
  fs::create_directories(folder / "models");
  std::ofstream((folder / "models" / "model.hh").string())
      << "#pragma once\n#include \"engine/facade/records.hh\"\n#include "
         "\"engine/state/account.hh\"\n#include \"vimo/ids/version.hh\"\n#include "
         "\"net/procedures/peer_procedures.hh\"\n#include \"vorn-gui-qt/net/proxy.hh\"\n";
  const std::vector<std::string> found = engine_includes(folder);
  fs::remove_all(folder);
  EXPECT_EQ((std::vector<std::string>{"models/model.hh:3: engine/state/account.hh",
                                      "models/model.hh:5: net/procedures/peer_procedures.hh"}),
            found);
}

}  // namespace
