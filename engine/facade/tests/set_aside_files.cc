// The engine's own files that cannot be used, as the interface learns of
// them: listed by the facade and posted once each, also those set aside
// while the engine was being made, before its log opened.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "engine/facade/api.hh"
#include "engine/run/engine.hh"
#include "state_fixture.hh"
#include "vimo/core/environment.hh"

namespace {

namespace api = engine::api;
namespace bfs = boost::filesystem;

std::string read(const bfs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write(const bfs::path& path, const std::string& content) {
  bfs::create_directories(path.parent_path());
  std::ofstream(path.string(), std::ios::binary) << content;
}

class SetAsideFiles : public engine_test::StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    log = home / "engine.log";
    vimo::os::setenv("TOLVANE_ENGINE_LOG", log.string(), true);
  }
  void TearDown() override {
    vimo::os::unsetenv("TOLVANE_ENGINE_LOG");
    StateFixture::TearDown();
  }

  /// The file_set_aside events an engine made now posts, once the poll has
  /// run a while (more than its files would need), with the facade's list.
  std::vector<engine::Event> events_of_a_new_engine(std::vector<api::SetAsideFile>& listed) {
    engine::Engine* engine = api::create_engine(true, "", "", "", true, 0);
    EXPECT_NE(nullptr, engine);
    std::vector<engine::Event> seen;
    if (!engine) return seen;
    bool ended = false;
    EXPECT_EQ(1, api::set_event_callback(engine, [&](const engine::Event& e) {
                if (e.slot == engine::event_slot::file_set_aside) seen.push_back(e);
                if (e.slot == engine::event_slot::custom_event) ended = true;
              }));
    // An event posted after them shows the queue has handed them all over.
    EXPECT_EQ(1, api::report_custom_event(engine, "test", "end", {}));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      api::poll(engine);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(1, api::set_aside_files(engine, listed));
    api::destroy_engine(engine);
    return seen;
  }

  bfs::path log;
};

TEST_F(SetAsideFiles, UnusableFilesOfTheHomeAreListedPostedOnceAndWrittenToTheEngineLog) {
  const bfs::path app = api::resolved_home_directory();
  ASSERT_FALSE(app.empty());
  // The identity is read while the engine is made, before its log opens;
  // the saved state once the state exists.
  const struct {
    const char* file;
    const char* content;
  } rows[] = {
      {"device.uuid", "not an identity\n"},
      {"settings.json", "[1, 2]"},
  };
  for (const auto& row : rows) write(app / row.file, row.content);

  std::vector<api::SetAsideFile> listed;
  const std::vector<engine::Event> posted = events_of_a_new_engine(listed);
  ASSERT_EQ(listed.size(), 2u);
  ASSERT_EQ(posted.size(), 2u);
  const std::string logged = read(log);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(rows[i].file);
    const std::string path = (app / rows[i].file).string();
    EXPECT_EQ(listed[i].path, path);
    EXPECT_EQ(listed[i].moved_to, path + ".corrupt");
    EXPECT_FALSE(listed[i].reason.empty());
    EXPECT_EQ(read(listed[i].moved_to), rows[i].content);
    EXPECT_EQ(posted[i].texts,
              (std::vector<std::string>{listed[i].path, listed[i].moved_to, listed[i].reason}));
    EXPECT_NE(logged.find(listed[i].moved_to), std::string::npos) << logged;
  }

  // The next engine finds a usable home: nothing set aside, nothing posted.
  const std::vector<engine::Event> again = events_of_a_new_engine(listed);
  EXPECT_TRUE(listed.empty());
  EXPECT_TRUE(again.empty());
}

}  // namespace
