#include "vorn-gui-qt/platform/autostart.hh"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

using vorn::platform::AutostartEntry;
using vorn::platform::AutostartError;

QByteArray read_file(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

// Runs `program` with `arguments`; its exit status (-1 when it did not run
// or crashed) and what it printed.
int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) return -1;
  if (output != nullptr) *output = process.readAll();
  return process.exitCode();
}

class AutostartEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.isValid());
    entry_file = scratch.filePath(QStringLiteral("config/autostart/tolvane.desktop"));
  }

  // A program at `folder` (bytes, under the scratch folder) that writes
  // how many arguments it got into the scratch folder's marker file.
  QByteArray make_probe(const QByteArray& folder) {
    QByteArray root = QFile::encodeName(scratch.path());
    QByteArray directory = root + "/" + folder;
    EXPECT_TRUE(QDir().mkpath(QFile::decodeName(directory)));
    QByteArray program = directory + "/tolvane-probe";
    QFile script(QFile::decodeName(program));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"ran $#\" > '" + root + "/marker'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
  }

  QTemporaryDir scratch;
  QString entry_file;
};

// Program paths an entry must name exactly, whatever they hold. The
// desktop's launcher (GLib's, through gio) starts the program itself: the
// path reaches no shell and is not split. GLib looks for the program
// before it turns "%%" into "%", so it cannot start a path holding a
// percent sign although the entry follows the rules.
TEST_F(AutostartEntryTest, NamesEveryProgramPathExactly) {
  const struct {
    const char* name;
    QByteArray folder;
    bool launched;
  } rows[] = {
      {"plain", "bin", true},
      {"spaces", "my programs/tol vane", true},
      {"double quotes", "say \"hi\" there", true},
      {"single quotes", "it's 'quoted'", true},
      {"shell characters", "$HOME `id` ; rm -rf x & | > <", true},
      {"backslashes", "back\\slash\\\\double", true},
      {"non-ASCII", "Programme/T\xc3\xb8lv\xc3\xa5ne \xc3\xbcn\xc3\xaf \xe6\x96\x87", true},
      {"tab and newline", "tab\there/new\nline", true},
      {"percent sign", "100% sure %f", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QFile::remove(scratch.filePath(QStringLiteral("marker")));
    const QByteArray program = make_probe(row.folder);
    AutostartEntry entry(entry_file, program);
    ASSERT_NO_THROW(entry.enable());

    QByteArray complaints;
    EXPECT_EQ(0, run(QStringLiteral(DESKTOP_FILE_VALIDATE), {entry_file}, &complaints))
        << complaints.toStdString() << read_file(entry_file).toStdString();
    EXPECT_TRUE(entry.enabled()) << read_file(entry_file).toStdString();
    EXPECT_FALSE(AutostartEntry(entry_file, program + "x").enabled());
    EXPECT_FALSE(AutostartEntry(entry_file, program.left(program.lastIndexOf('/'))).enabled());

    if (row.launched) {
      QByteArray said;
      EXPECT_EQ(0, run(QStringLiteral(GIO_PROGRAM), {QStringLiteral("launch"), entry_file}, &said))
          << said.toStdString();
      // The launcher returns once the program started; the marker is whole
      // once its line ends.
      const QString marker = scratch.filePath(QStringLiteral("marker"));
      for (int i = 0; i < 400 && !read_file(marker).endsWith('\n'); ++i) QThread::msleep(50);
      EXPECT_EQ("ran 0\n", read_file(marker).toStdString());
    }

    ASSERT_NO_THROW(entry.disable());
    EXPECT_FALSE(QFile::exists(entry_file));
    EXPECT_FALSE(entry.enabled());
  }
}

TEST_F(AutostartEntryTest, RefusesPathsNoEntryCanName) {
  const struct {
    const char* name;
    QByteArray program;
  } rows[] = {
      {"not UTF-8", "/opt/t\xff\xfeolvane/Tolvane"},
      {"control character", "/opt/tol\x01vane/Tolvane"},
      {"relative", "bin/Tolvane"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    AutostartEntry entry(entry_file, row.program);
    EXPECT_THROW(entry.enable(), AutostartError);
    EXPECT_FALSE(QFile::exists(entry_file));
    EXPECT_FALSE(entry.enabled());
  }
}

// The state shown is the file's: entries written by hand or by another
// tool count only when they start exactly this program.
TEST_F(AutostartEntryTest, ReadsBackWhatTheFileSays) {
  const QByteArray program = "/opt/Tolvane/bin/Tolvane";
  const struct {
    const char* name;
    QByteArray content;
    bool enabled;
  } rows[] = {
      {"ours", "[Desktop Entry]\nType=Application\nName=T\nExec=\"/opt/Tolvane/bin/Tolvane\"\n",
       true},
      {"unquoted", "[Desktop Entry]\nType=Application\nName=T\nExec=/opt/Tolvane/bin/Tolvane\n",
       true},
      {"spaces around =",
       "# made by hand\n[Desktop Entry]\nType = Application\nExec = /opt/Tolvane/bin/Tolvane\n",
       true},
      {"hidden", "[Desktop Entry]\nType=Application\nExec=/opt/Tolvane/bin/Tolvane\nHidden=true\n",
       false},
      {"switched off",
       "[Desktop Entry]\nType=Application\nExec=/opt/Tolvane/bin/Tolvane\n"
       "X-GNOME-Autostart-enabled=false\n",
       false},
      {"another argument",
       "[Desktop Entry]\nType=Application\nExec=/opt/Tolvane/bin/Tolvane --link x\n", false},
      {"another program", "[Desktop Entry]\nType=Application\nExec=/usr/bin/true\n", false},
      {"no type", "[Desktop Entry]\nExec=/opt/Tolvane/bin/Tolvane\n", false},
      {"other group", "[Desktop Action x]\nType=Application\nExec=/opt/Tolvane/bin/Tolvane\n",
       false},
      {"open quote", "[Desktop Entry]\nType=Application\nExec=\"/opt/Tolvane/bin/Tolvane\n", false},
      {"bad escape", "[Desktop Entry]\nType=Application\nExec=\"/opt/Tol\\qvane\"\n", false},
      {"empty", "", false},
  };
  ASSERT_TRUE(QDir().mkpath(QFileInfo(entry_file).absolutePath()));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    write_file(entry_file, row.content);
    EXPECT_EQ(row.enabled, AutostartEntry(entry_file, program).enabled());
  }
}

TEST_F(AutostartEntryTest, ReplacesAnotherEntryWhole) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(entry_file).absolutePath()));
  write_file(entry_file, QByteArray("[Desktop Entry]\nType=Application\nExec=/usr/bin/true\n") +
                             QByteArray(20000, '#'));
  AutostartEntry entry(entry_file, "/opt/Tolvane/Tolvane");
  entry.enable();
  EXPECT_TRUE(entry.enabled());
  QByteArray content = read_file(entry_file);
  EXPECT_FALSE(content.contains("/usr/bin/true"));
  EXPECT_FALSE(content.contains('#'));
  // Nothing but the entry is left in the folder.
  EXPECT_EQ(QStringList{QStringLiteral("tolvane.desktop")},
            QDir(QFileInfo(entry_file).absolutePath()).entryList(QDir::Files | QDir::Hidden));
}

TEST_F(AutostartEntryTest, SaysWhyAnEntryCannotBeWritten) {
  // A file where the autostart folder should be.
  ASSERT_TRUE(QDir().mkpath(scratch.filePath(QStringLiteral("config"))));
  write_file(scratch.filePath(QStringLiteral("config/autostart")), "not a folder");
  AutostartEntry entry(entry_file, "/opt/Tolvane/Tolvane");
  try {
    entry.enable();
    FAIL() << "the entry was written";
  } catch (const AutostartError& error) {
    EXPECT_NE(std::string::npos, std::string(error.what()).find("autostart")) << error.what();
  }
  EXPECT_FALSE(entry.enabled());
}

TEST(AutostartEntry, DefaultsToTheUsersAutostartFolderAndThisProgram) {
  AutostartEntry entry;
  EXPECT_EQ(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) +
                QStringLiteral("/autostart/tolvane.desktop"),
            entry.file());
  EXPECT_EQ(QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()),
            entry.program());
}

}  // namespace
