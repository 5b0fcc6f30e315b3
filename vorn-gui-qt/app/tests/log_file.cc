// The numbered log files used in turn.
#include "vorn-gui-qt/app/logging/log_file.hh"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test its own temporary folder, removed afterwards. touch and exists build the names
// themselves, so they check the pattern's result independently.
class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    pattern = vorn::log_file_pattern(folder.path().toStdString(), "client-%s.log");
  }
  void touch(int index) {
    QFile file(folder.filePath(QStringLiteral("client-%1.log").arg(index)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  bool exists(int index) {
    return QFile::exists(folder.filePath(QStringLiteral("client-%1.log").arg(index)));
  }
  QTemporaryDir folder;
  std::string pattern;
};

// The lowest free index of four is chosen: with 1 and 2 present that is 0, not 3. When all four
// are present it falls back to 0. Neighbours wrap, so 0 has 3 before it and 3 has 0 after it.
TEST_F(LogFileTest, TheFirstFreeIndexIsThisRunsAndItsNeighboursWrapAround) {
  const struct {
    std::vector<int> present;
    int current, previous, next;
  } rows[] = {
      {{}, 0, 3, 1},           {{0, 1}, 2, 1, 3}, {{0, 1, 2}, 3, 2, 0},
      {{0, 1, 2, 3}, 0, 3, 1}, {{1, 2}, 0, 3, 1},
  };
  for (const auto& row : rows) {
    // The rows share one folder, so the files of the row before must go first.
    for (int i = 0; i < 4; ++i)
      QFile::remove(folder.filePath(QStringLiteral("client-%1.log").arg(i)));
    for (int i : row.present) touch(i);
    const vorn::RotatingLogFile file(pattern, 4);
    EXPECT_EQ(file.current(), row.current);
    EXPECT_EQ(file.previous(), row.previous);
    EXPECT_EQ(file.next(), row.next);
    EXPECT_EQ(file.path(),
              folder.filePath(QStringLiteral("client-%1.log").arg(row.current)).toStdString());
    EXPECT_EQ(file.previous_path(),
              folder.filePath(QStringLiteral("client-%1.log").arg(row.previous)).toStdString());
  }
  // A count of zero must still give an index.
  EXPECT_EQ(vorn::RotatingLogFile::first_free_index(pattern, 0), 0);
}

// Removing the next file leaves the gap that the following run finds. Run 3 writes 3 and removes
// 0, run 4 takes 0 and removes 1, run 5 takes 1 and removes 2, which leaves 0, 1 and 3.
TEST_F(LogFileTest, RunsThatRemoveTheNextFileCycleAndKeepThreeEarlierLogs) {
  std::vector<int> used;
  for (int run = 0; run < 6; ++run) {
    vorn::RotatingLogFile file(pattern, 4);
    used.push_back(file.current());
    touch(file.current());  // the logger writes it
    file.remove_next();
  }
  EXPECT_EQ(used, (std::vector<int>{0, 1, 2, 3, 0, 1}));
  EXPECT_EQ(exists(0) + exists(1) + exists(2) + exists(3), 3);
}

TEST_F(LogFileTest, DiscardRemovesThisRunsFileAndAnEmptyPathIsNothing) {
  touch(0);
  vorn::RotatingLogFile file(pattern, 4);
  ASSERT_EQ(file.current(), 1);
  // The index was settled at construction, so creating file 1 now does not shift it, and discard
  // removes 1 while the earlier 0 stays.
  touch(1);
  EXPECT_TRUE(file.discard());
  EXPECT_FALSE(exists(1));
  EXPECT_TRUE(exists(0));
  EXPECT_TRUE(vorn::LogFile("").discard());
  const vorn::LogFile plain(folder.filePath(QStringLiteral("named.log")).toStdString());
  EXPECT_TRUE(plain.previous_path().empty());
  EXPECT_TRUE(plain.next_path().empty());
}

// The folder's own "%s" must not receive the index; just the one in the file name may.
TEST_F(LogFileTest, AFolderWithPercentSignsIsTakenAsItIs) {
  const QString odd = folder.filePath(QStringLiteral("100% %s done"));
  ASSERT_TRUE(QDir().mkpath(odd));
  const vorn::RotatingLogFile file(vorn::log_file_pattern(odd.toStdString(), "client-%s.log"), 4);
  EXPECT_EQ(file.path(), (odd + QStringLiteral("/client-0.log")).toStdString());
}

}  // namespace
