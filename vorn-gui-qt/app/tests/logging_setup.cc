// Where the log goes, chosen from the environment.
#include "vorn-gui-qt/app/logging/logging_setup.hh"

#include <fstream>
#include <locale>
#include <sstream>

#include <boost/filesystem/path.hpp>
#include <boost/locale/info.hpp>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vimo/core/environment.hh"
#include "vimo/core/log.hh"
#include "vimo/core/log/process_logger.hh"
#include "vorn-gui-qt/app/logging/log_file.hh"

// Checks how constructing a LoggingSetup picks the log file from the environment, publishes it
// through vorn::log_file() and points the process log at it. The fixture gives each case a fresh
// temporary folder as its home and starts without the log variables. The environment, the process
// logger, the log file pointer and the global locale belong to the whole process, so whatever a
// case changes has to be put back before the next one runs.
VIMO_LOG_COMPONENT("vorn.tests.logging");

namespace {

// A file that cannot be opened gives an empty string, so a log that was never written shows up as
// a failed search and not as an exception.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Each case starts from an environment without the log variables and
// leaves the process log on standard error again.
class LoggingSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"VIMO_LOG_FILE", "TOLVANE_LOG_FILE", "TOLVANE_FOLDER",
                             "TOLVANE_HOME_DIRECTORY", "VIMO_LOG_TIME", "VIMO_LOG_COLOR"})
      vimo::os::unsetenv(name);
    // Keeps the default destination, home/client-0.log, inside the temporary folder and out of the
    // real home.
    vimo::os::setenv("TOLVANE_HOME_DIRECTORY", path("home"), true);
  }
  void TearDown() override {
    for (const char* name : {"VIMO_LOG_FILE", "TOLVANE_LOG_FILE", "TOLVANE_HOME_DIRECTORY"})
      vimo::os::unsetenv(name);
    vimo::log::logger(vimo::log::LoggerHolder());
    // TearDown runs before the folder member is destroyed, so the log file is unset while its
    // directory still exists.
    vorn::set_log_file(nullptr);
  }
  std::string path(const char* name) {
    return folder.filePath(QString::fromUtf8(name)).toStdString();
  }
  QTemporaryDir folder;
};

TEST_F(LoggingSetupTest, TheTableOfLogDestinations) {
  const struct {
    const char* log_file;
    const char* alternative;
    const char* chosen;
  } rows[] = {
      {"named.log", nullptr, "named.log"},
      {nullptr, "other.log", "other.log"},
      {"named.log", "other.log", "named.log"},
      {nullptr, nullptr, "home/client-0.log"},
  };
  for (const auto& row : rows) {
    // A setup writes its choice back to VIMO_LOG_FILE, as checked below. Without this reset the
    // second row would still find named.log there and never reach other.log.
    vimo::os::unsetenv("VIMO_LOG_FILE");
    vimo::os::unsetenv("TOLVANE_LOG_FILE");
    if (row.log_file) vimo::os::setenv("VIMO_LOG_FILE", path(row.log_file), true);
    if (row.alternative) vimo::os::setenv("TOLVANE_LOG_FILE", path(row.alternative), true);
    vorn::LoggingSetup setup;
    ASSERT_NE(vorn::log_file(), nullptr);
    EXPECT_EQ(vorn::log_file()->path(), path(row.chosen));
    // The process log now writes there.
    EXPECT_EQ(vimo::os::getenv("VIMO_LOG_FILE", ""), path(row.chosen));
    VIMO_LOG(1, "a line for %s", row.chosen);
    // The file is read while the setup is still alive and with no flush in between, so the line
    // must be in the file once VIMO_LOG returns.
    EXPECT_NE(read_file(path(row.chosen)).find(std::string("a line for ") + row.chosen),
              std::string::npos);
  }
}

TEST_F(LoggingSetupTest, DefaultsOfTheLayoutKeepWhatTheEnvironmentSays) {
  // Only the time variable is set beforehand. It has to survive the setup, while the absent color
  // variable is filled in with 0.
  vimo::os::setenv("VIMO_LOG_TIME", "0", true);
  vorn::LoggingSetup setup;
  EXPECT_EQ(vimo::os::getenv("VIMO_LOG_TIME", ""), "0");
  EXPECT_EQ(vimo::os::getenv("VIMO_LOG_COLOR", ""), "0");
}

TEST_F(LoggingSetupTest, PathsConvertByTheSystemsCharacterSet) {
  const std::string previous_all = vimo::os::getenv("LC_ALL", "");
  // getenv with an empty fallback cannot tell an unset variable from an empty one, so presence is
  // kept separately for the restore at the end.
  const bool had_all = vimo::os::inenv("LC_ALL");
  vimo::os::setenv("LC_ALL", "C.UTF-8", true);
  const std::locale previous = std::locale();
  {
    vorn::LoggingSetup setup;
    // use_facet throws std::bad_cast when the global locale lacks this facet, so getting past this
    // line shows that the setup installed a Boost locale.
    const auto& info = std::use_facet<boost::locale::info>(std::locale());
    EXPECT_TRUE(info.utf8());
    EXPECT_EQ("utf-8", info.encoding());
    // Characters of two, three and four bytes: these 14 bytes become 7 wide characters where
    // wchar_t has 32 bits.
    const std::string name = "\xc3\xa9t\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x93\x81";
    const boost::filesystem::path path(name);
    EXPECT_EQ(std::wstring(L"\u00e9t\u00e9 \u2192 \U0001F4C1"), path.wstring());
    EXPECT_EQ(name, boost::filesystem::path(path.wstring()).string());
  }
  std::locale::global(previous);
  // Boost's path keeps a conversion locale of its own, so restoring the global one alone would not
  // undo the setup.
  boost::filesystem::path::imbue(previous);
  if (had_all)
    vimo::os::setenv("LC_ALL", previous_all, true);
  else
    vimo::os::unsetenv("LC_ALL");
}

TEST_F(LoggingSetupTest, ASecondSetupReplacesTheLogFileObject) {
  vorn::LoggingSetup first;
  // Kept only to compare addresses. It is not read after the second setup, which may have released
  // the object.
  const vorn::LogFile* before = vorn::log_file();
  vorn::LoggingSetup second;
  EXPECT_NE(vorn::log_file(), nullptr);
  EXPECT_NE(vorn::log_file(), before);
}

}  // namespace
