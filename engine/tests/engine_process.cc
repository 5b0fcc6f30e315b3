// Engines as child processes with a temporary home directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

namespace {

namespace bfs = boost::filesystem;

// What one run of the probe left behind. A name that was not printed reads as an empty string and
// is not added to the map, so a comparison fails with a message instead of throwing. A missing
// name and an empty value look the same.
struct ProbeRun {
  // The exit code, or 128 plus the signal number when a signal ended the child: SIGKILL, 9, gives
  // 137. It is -1 until the child has been waited for, and 127 when execve failed.
  int status = -1;
  std::string output;
  std::map<std::string, std::string> values;
  std::string operator[](const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  }
};

// A temporary HOME for one test; removed at the end.
class ProbeHome : public ::testing::Test {
 protected:
  void SetUp() override {
    home = bfs::temp_directory_path() / bfs::unique_path("engine-home-%%%%%%%%");
    bfs::create_directories(home);
  }
  void TearDown() override {
    boost::system::error_code ignored;
    bfs::remove_all(home, ignored);
  }

  // Runs the probe with HOME, PATH and `env` only.
  ProbeRun probe(const std::map<std::string, std::string>& env = {},
                 const std::vector<std::string>& args = {}) {
    // The child gets this list in place of the test runner's own environment, so a TOLVANE_ or
    // XDG_ variable set in the developer's shell cannot change a result.
    std::vector<std::string> environment = {"HOME=" + home.string(), "PATH=/usr/bin:/bin"};
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    std::vector<std::string> arguments = {ENGINE_PROBE};
    arguments.insert(arguments.end(), args.begin(), args.end());
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    // Standard error goes to a file, not to a second pipe: the parent drains one pipe to its end,
    // and a child blocked on another full one would hang both. The file lies outside the home
    // under test.
    bfs::path log = bfs::temp_directory_path() / bfs::unique_path("engine-log-%%%%%%%%");
    pid_t child = ::fork();
    if (child == 0) {
      ::dup2(pipe_fds[1], 1);
      int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(log_fd, 2);
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
      // execve wants arrays that end with a null pointer. These pointers lead into the strings of
      // `arguments` and `environment`, which must not change before the call.
      std::vector<char*> argv, envp;
      for (auto& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      for (auto& e : environment) envp.push_back(e.data());
      envp.push_back(nullptr);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(pipe_fds[1]);
    // The pipe is read to its end before the child is waited for, since a child with more output
    // than the pipe holds would block and not exit. The end comes only when the write ends are
    // closed, hence the parent's close above.
    ProbeRun run;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The stream copies the output before the log is appended below, so a log line with an equals
    // sign cannot pass for a printed value.
    std::istringstream lines(run.output);
    run.output += read(log);
    bfs::remove(log);
    std::string line;
    while (std::getline(lines, line)) {
      auto eq = line.find('=');
      // The first equals sign must come before the first space: "error=cannot use" is kept with 5
      // against 12, "a b=c" is dropped with 3 against 1. Without a space, find gives npos, the
      // largest value, and the line is kept.
      if (eq != std::string::npos && line.find(' ') > eq)
        run.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return run;
  }

  std::string app() const { return (home / ".local/share/tolvane").string(); }

  static std::string read(const bfs::path& path) {
    std::ifstream in(path.string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Replaces a file that is already there. The stream is a temporary, closed at the end of the
  // statement, so the text is in place before a probe starts.
  static void write(const bfs::path& path, const std::string& text) {
    bfs::create_directories(path.parent_path());
    std::ofstream(path.string()) << text;
  }
  // Permission bits without the file type: an st_mode of 0100600 becomes 0600. A path that cannot
  // be examined gives 0, which matches none of the modes the tests expect.
  static unsigned mode(const bfs::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }

  bfs::path home;
};

TEST_F(ProbeHome, FirstStartCreatesIdentitySecondReadsItForcingReplacesIt) {
  ProbeRun first = probe();
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(first["home"], app());
  EXPECT_EQ(first["data"], app());
  EXPECT_EQ(first["download"], (home / "Downloads").string());
  EXPECT_TRUE(bfs::is_directory(home / "Downloads"));
  EXPECT_EQ(first["option"], "1");
  EXPECT_EQ(first["server"], "http://127.0.0.1:8470");
  // The probe counts after shutdown, so 1 means that the main thread alone is left and the
  // engine's own have ended.
  EXPECT_EQ(first["threads"], "1");
  // The first-run event waits for the interface.
  EXPECT_EQ(first["events_waiting"], "1");

  bfs::path identity = bfs::path(app()) / "device.uuid";
  std::string text = read(identity);
  ASSERT_EQ(text.size(), 37u);
  EXPECT_EQ(text.substr(0, 36), first["device"]);
  EXPECT_EQ(text[36], '\n');
  // The groups have 8, 4, 4, 4 and 12 digits with hyphens between, so index 14 starts the third
  // group and index 19 the fourth.
  EXPECT_EQ(text[14], '4');                                          // version 4
  EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);  // variant 10
  EXPECT_EQ(mode(identity), 0600u);
  EXPECT_EQ(mode(app()), 0700u);
  EXPECT_EQ(mode(bfs::path(app()) / "first_run.ok"), 0600u);

  ProbeRun second = probe();
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(second["device"], first["device"]);
  EXPECT_EQ(second["events_waiting"], "0");

  // Set but empty counts as not set: the identity stays.
  ProbeRun empty_forcing = probe({{"TOLVANE_FORCE_NEW_DEVICE_ID", ""}});
  EXPECT_EQ(empty_forcing["device"], first["device"]);

  ProbeRun forced = probe({{"TOLVANE_FORCE_NEW_DEVICE_ID", "1"}});
  ASSERT_EQ(forced.status, 0) << forced.output;
  EXPECT_NE(forced["device"], first["device"]);
  EXPECT_EQ(read(identity).substr(0, 36), forced["device"]);
  // A start without the variable still reports the forced identity, so it was saved and did not
  // hold for one run alone.
  EXPECT_EQ(probe()["device"], forced["device"]);
}

TEST_F(ProbeHome, IdentityTextFormsAreReadAndCorruptFilesAreMovedAside) {
  const std::string id = "0f8e2c51-7a3b-4c6d-9e1f-a2b3c4d5e6f7";
  struct Case {
    std::string content;
    bool kept;  // the same identity comes back
  };
  // Capitals, a form without hyphens, braces and text after the identity are accepted, and each
  // comes back in the lower-case hyphenated form of `id`. An empty file, one cut short and a JSON
  // array are not.
  const Case cases[] = {
      {"0F8E2C51-7A3B-4C6D-9E1F-A2B3C4D5E6F7\n", true},
      {"0f8e2c517a3b4c6d9e1fa2b3c4d5e6f7", true},
      {"{0f8e2c51-7a3b-4c6d-9e1f-a2b3c4d5e6f7}", true},
      {id + " trailing words\nmore", true},
      {"", false},
      {"0f8e2c51-7a3b-4c", false},
      {"[\"0f8e2c51-7a3b-4c6d-9e1f-a2b3c4d5e6f7\"]", false},
  };
  bfs::path identity = bfs::path(app()) / "device.uuid";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // Without a fresh folder, a .corrupt file from an earlier row could still be there and spoil
    // the checks of a later one.
    bfs::remove_all(app());
    write(identity, c.content);
    ProbeRun run = probe();
    ASSERT_EQ(run.status, 0) << run.output;
    if (c.kept) {
      EXPECT_EQ(run["device"], id);
      EXPECT_FALSE(bfs::exists(identity.string() + ".corrupt"));
    } else {
      EXPECT_NE(run["device"], id);
      EXPECT_EQ(run["device"].size(), 36u);
      EXPECT_EQ(read(identity.string() + ".corrupt"), c.content);
      EXPECT_NE(run.output.find("moved aside"), std::string::npos) << run.output;
      EXPECT_EQ(probe()["device"], run["device"]);
    }
  }
}

TEST_F(ProbeHome, CorruptSavedStateIsMovedAsideAndDefaultsApply) {
  bfs::path state = bfs::path(app()) / "settings.json";
  // An empty file, JSON cut off in the middle, an array where an object belongs, and text where a
  // boolean belongs. The last two are valid JSON, so parsing alone does not tell.
  const std::string cases[] = {"", "{\"sf\": {\"format_version_info\"", "[1, 2]",
                               "{\"transfer_flag_enabled\": \"yes\"}"};
  for (const std::string& content : cases) {
    SCOPED_TRACE(content);
    bfs::remove_all(app());
    write(state, content);
    ProbeRun run = probe();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run["saved_option"], "1");
    EXPECT_EQ(read(state.string() + ".corrupt"), content);
    EXPECT_FALSE(bfs::exists(state));
    EXPECT_NE(run.output.find("moved aside"), std::string::npos) << run.output;
  }

  bfs::remove_all(app());
  // The counterpart: a well-formed file is read. False differs from the default, so the 0 below
  // can come only from the file, and the two entries of feats_map count as two features.
  write(state, R"({"transfer_flag_enabled": false, "feats_map": {"a": "1", "b": "2"}})");
  ProbeRun run = probe();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run["saved_option"], "0");
  EXPECT_EQ(run["features"], "2");
  // write() leaves the mode to the umask, commonly giving 0644, so 0600 shows that the engine
  // tightened it.
  EXPECT_EQ(mode(state), 0600u);
  EXPECT_FALSE(bfs::exists(state.string() + ".corrupt"));
}

TEST_F(ProbeHome, EntriesThatCannotBeTheHomesFilesAreMovedAsideWhole) {
  // A folder or an oversized file where the identity or the saved state
  // belongs: the engine starts, and what stood there is kept under the
  // moved-aside name, not read, not replaced, not removed.
  enum class Shape { folder, oversized };
  const struct {
    const char* file;
    Shape shape;
    std::uint64_t size;  // of an oversized file
  } rows[] = {
      {"device.uuid", Shape::folder, 0},
      {"device.uuid", Shape::oversized, 64 * 1024},
      {"settings.json", Shape::folder, 0},
      {"settings.json", Shape::oversized, 3 * 1024 * 1024},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.file) + (row.shape == Shape::folder ? " folder" : " oversized"));
    bfs::remove_all(app());
    const bfs::path path = bfs::path(app()) / row.file;
    if (row.shape == Shape::folder) {
      write(path / "kept.txt", "the person's own");
    } else {
      // The file is created empty and then grown, which fills it with zero bytes up to the row's
      // size, 65536 or 3145728, without building the text in memory.
      write(path, "");
      bfs::resize_file(path, row.size);
    }
    ProbeRun run = probe();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run["device"].size(), 36u);
    EXPECT_NE(run.output.find("moved aside"), std::string::npos) << run.output;
    const bfs::path aside = path.string() + ".corrupt";
    if (row.shape == Shape::folder)
      EXPECT_EQ(read(aside / "kept.txt"), "the person's own");
    else
      EXPECT_EQ(bfs::file_size(aside), row.size);
    // The next start finds a usable home and sets nothing more aside.
    ProbeRun again = probe();
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(again["device"], run["device"]);
    EXPECT_FALSE(bfs::exists(path.string() + ".corrupt.1"));
  }
}

TEST_F(ProbeHome, EnvironmentTable) {
  write(home / "a-file", "x");
  std::string file = (home / "a-file").string();
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    std::string key;       // checked value on success, "error" on refusal
    std::string expected;  // the value, or a part of the error text
  };
  // Some rows pin down precedence: TOLVANE_DOWNLOAD_DIR wins although the argument is a plain
  // file, which alone is refused, and TOLVANE_FOLDER wins over TOLVANE_HOME_DIRECTORY. For the API
  // port, 0 and 70000 are refused and 65535 passes. TOLVANE_NOTIFICATIONS is taken as a number:
  // "+001" is 1, "-0" is 0, and "2" is refused.
  const std::vector<Case> cases = {
      {{{"TOLVANE_TRANSFER_ENABLED", "1"}, {"TOLVANE_TRANSFER_DISABLED", "1"}},
       {},
       "error",
       "TOLVANE_TRANSFER_DISABLED"},
      {{{"TOLVANE_TRANSFER_DISABLED", "1"}}, {}, "option", "0"},
      {{{"TOLVANE_TRANSFER_ENABLED", "x"}}, {}, "option", "1"},
      {{{"TOLVANE_FAMILY_IP", "1"}, {"TOLVANE_FAMILY_NAME", "1"}},
       {},
       "error",
       "TOLVANE_FAMILY_NAME"},
      {{{"TOLVANE_FAMILY_NAME", "1"}}, {}, "server", "http://localhost:8470"},
      {{{"TOLVANE_FAMILY_NAME", "1"}}, {}, "notifications", "0"},
      {{{"TOLVANE_API_PORT", "12a"}}, {}, "error", "TOLVANE_API_PORT"},
      {{{"TOLVANE_API_PORT", "70000"}}, {}, "error", "'70000'"},
      {{{"TOLVANE_API_PORT", "0"}}, {}, "error", "from 1 to 65535"},
      {{{"TOLVANE_API_PORT", "65535"}}, {}, "server", "http://127.0.0.1:65535"},
      {{{"TOLVANE_NOTIFICATION_PORT", "-5"}}, {}, "error", "TOLVANE_NOTIFICATION_PORT"},
      {{{"TOLVANE_API_HOST", "h.example"}, {"TOLVANE_API_SCHEME", "https"}},
       {},
       "server",
       "https://h.example:8470"},
      {{{"TOLVANE_NOTIFICATIONS", "00001"}}, {}, "notifications", "1"},
      {{{"TOLVANE_NOTIFICATIONS", "+1"}}, {}, "notifications", "1"},
      {{{"TOLVANE_NOTIFICATIONS", "+001"}}, {}, "notifications", "1"},
      {{{"TOLVANE_NOTIFICATIONS", "-0"}}, {}, "notifications", "0"},
      {{{"TOLVANE_NOTIFICATIONS", ""}}, {}, "notifications", "1"},
      {{{"TOLVANE_NOTIFICATIONS", "2"}}, {}, "error", "TOLVANE_NOTIFICATIONS"},
      {{{"TOLVANE_NOTIFICATIONS", "-1"}}, {}, "error", "TOLVANE_NOTIFICATIONS"},
      {{{"TOLVANE_NOTIFICATIONS", "10"}}, {}, "error", "TOLVANE_NOTIFICATIONS"},
      {{{"TOLVANE_NOTIFICATIONS", "yes"}}, {}, "error", "TOLVANE_NOTIFICATIONS"},
      {{{"TOLVANE_DOWNLOAD_DIR", file}}, {}, "error", "TOLVANE_DOWNLOAD_DIR is not a directory"},
      {{}, {file}, "error", "cannot use the directory " + file},
      {{{"TOLVANE_DOWNLOAD_DIR", (home / "dl").string()}},
       {file},
       "download",
       (home / "dl").string()},
      {{}, {(home / "given").string()}, "download", (home / "given").string()},
      {{{"TOLVANE_FOLDER", (home / "one").string()},
        {"TOLVANE_HOME_DIRECTORY", (home / "h").string()}},
       {},
       "data",
       (home / "one").string()},
      {{{"TOLVANE_FOLDER", file}}, {}, "error", "TOLVANE_FOLDER is not a directory"},
      {{{"TOLVANE_HOME_DIRECTORY", (home / "h").string()},
        {"TOLVANE_DATA_DIRECTORY", (home / "d").string()}},
       {},
       "data",
       (home / "d").string()},
      {{{"XDG_DATA_HOME", (home / "xdg").string()}},
       {},
       "home",
       (home / "xdg" / "tolvane").string()},
      // Refused by the State, after the engine thread has started.
      {{{"TOLVANE_CHANNEL_PORT", "12a"}}, {}, "error", "TOLVANE_CHANNEL_PORT"},
      {{{"TOLVANE_CHANNEL_PORT", "4100"}}, {}, "channel_port", "4100"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const auto& [name, value] : c.env) trace += name + "=" + value + " ";
    for (const auto& a : c.args) trace += "arg " + a;
    SCOPED_TRACE(trace);
    ProbeRun run = probe(c.env, c.args);
    // Checked for refused starts too: a constructor that throws after starting the engine thread
    // must still end it, as the malformed TOLVANE_CHANNEL_PORT row tries.
    EXPECT_EQ(run["threads"], "1") << run.output;
    if (c.key == "error") {
      EXPECT_EQ(run.status, 2) << run.output;
      EXPECT_NE(run["error"].find(c.expected), std::string::npos) << run.output;
    } else {
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(run[c.key], c.expected) << run.output;
    }
  }
}

TEST_F(ProbeHome, LogFileWithTheProcessNumber) {
  bfs::path log = home / "engine.log";
  ProbeRun plain = probe({{"TOLVANE_ENGINE_LOG", log.string()}});
  ASSERT_EQ(plain.status, 0) << plain.output;
  EXPECT_EQ(mode(log), 0600u);
  EXPECT_NE(read(log).find("running on"), std::string::npos);
  ProbeRun numbered = probe({{"TOLVANE_ENGINE_LOG", log.string()}, {"TOLVANE_LOG_WITH_PID", "1"}});
  ASSERT_EQ(numbered.status, 0) << numbered.output;
  // The prefix ends in a dot, so engine.log from the first run is not counted, and rfind with
  // position 0 matches at the start of the name alone.
  int numbered_files = 0;
  for (const auto& entry : bfs::directory_iterator(home))
    if (entry.path().filename().string().rfind("engine.log.", 0) == 0) ++numbered_files;
  EXPECT_EQ(numbered_files, 1);
  // A malformed filter is reported and the engine starts all the same.
  ProbeRun malformed = probe({{"TOLVANE_ENGINE_LOG", log.string()}, {"VIMO_LOG_LEVEL", "loud"}});
  EXPECT_EQ(malformed.status, 0) << malformed.output;
  EXPECT_NE(read(log).find("running on"), std::string::npos);
}

TEST_F(ProbeHome, DownloadDirectoryFromXdgUserDirs) {
  // The reader has to pass over a comment and another folder's entry before the download line, and
  // to expand $HOME to the child's HOME.
  write(home / ".config" / "user-dirs.dirs",
        "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
  ProbeRun run = probe();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run["download"], (home / "Fetched").string());
  EXPECT_TRUE(bfs::is_directory(home / "Fetched"));
}

}  // namespace
