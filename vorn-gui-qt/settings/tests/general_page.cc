/*
 * These tests drive a GeneralPage through its own widgets and then compare three places: what the
 * page shows, what the hub or the engine holds, and what the local service was asked. Renames run
 * on workers that belong to the hub rather than to the page, so a test waits for the workers first
 * and then polls for what the page makes of the answer. The start at login tests work on the
 * autostart file and a settings key, both of which outlive a page.
 */
#include "vorn-gui-qt/settings/window/general_page.hh"

#include <chrono>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include "engine/facade/api.hh"
#include "page_fixture.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/intro/intro_window.hh"
#include "vorn-gui-qt/settings/window/settings_widgets.hh"
#include "vorn-gui-qt/settings/window/settings_window.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"

namespace vorn_test {

namespace {

using vorn::GeneralPage;
using vorn::platform::AutostartEntry;

// This device's name in the engine's list of the account's devices.
QString engine_device_name(engine::Engine* engine) {
  // The two texts in brackets stand in for a name when there is none to give. They match no name
  // used in these tests, so a comparison fails and shows which step went wrong.
  std::vector<engine::Device> devices;
  if (engine::api::devices(engine, devices) != 1) return QStringLiteral("(no list)");
  const std::string mine = engine::api::device_id(engine);
  for (const auto& device : devices)
    if (device.id.to_string() == mine) return QString::fromStdString(device.name);
  return QStringLiteral("(not listed)");
}

class GeneralPageTest : public PageFixture {
 protected:
  // The autostart entry and its settings key are not tied to a page, so a test that leaves them
  // behind would have the next one start with the box checked. They go before the base class takes
  // down its part.
  void TearDown() override {
    QFile::remove(AutostartEntry::default_file());
    vorn::settings()[vorn::keys::start_group].remove(vorn::keys::start_key);
    PageFixture::TearDown();
  }
};

TEST_F(GeneralPageTest, StartAtLoginWritesReadsAndRemovesTheEntry) {
  const QString file = AutostartEntry::default_file();
  // The box takes its first state from the entry, so a leftover file would make the unchecked
  // expectation fail.
  QFile::remove(file);
  {
    GeneralPage page(hub.get(), nullptr);
    QCheckBox* box = page.start_at_login_box();
    EXPECT_EQ(Qt::Unchecked, box->checkState());
    box->click();
    EXPECT_EQ(Qt::Checked, box->checkState());
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(AutostartEntry().enabled());
    // Runs the desktop file validator on the written entry; exit code 0 means that it is well
    // formed, which reading it back through AutostartEntry would not prove.
    EXPECT_EQ(0, QProcess::execute(QStringLiteral(DESKTOP_FILE_VALIDATE), {file}));
    EXPECT_TRUE(vorn::settings()[vorn::keys::start_group].exists(vorn::keys::start_key));
  }
  // A new page shows what the entry says.
  {
    GeneralPage page(hub.get(), nullptr);
    QCheckBox* box = page.start_at_login_box();
    EXPECT_EQ(Qt::Checked, box->checkState());
    box->click();
    EXPECT_EQ(Qt::Unchecked, box->checkState());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(vorn::settings()[vorn::keys::start_group].exists(vorn::keys::start_key));
  }
  // An entry for another program is no entry of ours.
  QDir().mkpath(QFileInfo(file).absolutePath());
  // A valid entry under our file name whose Exec starts something else: the file being there is
  // not enough to check the box.
  QFile other(file);
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("[Desktop Entry]\nType=Application\nName=X\nExec=/usr/bin/true\n");
  other.close();
  GeneralPage page(hub.get(), nullptr);
  EXPECT_EQ(Qt::Unchecked, page.start_at_login_box()->checkState());
}

TEST_F(GeneralPageTest, StartAtLoginThatCannotBeWrittenSaysSoAndStaysOff) {
  const QString folder = QFileInfo(AutostartEntry::default_file()).absolutePath();
  // A plain file takes the place of the autostart folder, so neither the folder nor an entry in it
  // can be created. This fails for every user, root included, which taking away write permission
  // would not.
  QDir(folder).removeRecursively();
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  GeneralPage page(hub.get(), nullptr);
  page.start_at_login_box()->click();
  EXPECT_EQ(Qt::Unchecked, page.start_at_login_box()->checkState());
  EXPECT_TRUE(page.message_label()->text().contains(QStringLiteral("Start at login")))
      << page.message_label()->text().toStdString();
  EXPECT_FALSE(vorn::settings()[vorn::keys::start_group].exists(vorn::keys::start_key));
  // With the blocker left in place, later tests could not write their entry either.
  QFile::remove(folder);
}

TEST_F(GeneralPageTest, RenamesThisDevice) {
  sign_up_alice();
  GeneralPage page(hub.get(), nullptr);
  ASSERT_TRUE(hub->this_device().has_value());
  EXPECT_EQ(hub->this_device()->name, page.device_name_field()->text());
  EXPECT_FALSE(page.device_name_field()->text().isEmpty());
  type_and_finish(page.device_name_field(), QStringLiteral("  Alice's laptop "));
  EXPECT_EQ(QStringLiteral("Alice's laptop"), page.device_name_field()->text());
  ASSERT_TRUE(wait_for_workers());
  // The end of the worker and the page's taking of its answer are two steps, so the accepted name
  // is polled for.
  ASSERT_TRUE(
      wait_until([&] { return page.accepted_device_name() == QStringLiteral("Alice's laptop"); }));
  EXPECT_EQ(QStringLiteral("Alice's laptop"), engine_device_name(hub->engine()));
  EXPECT_TRUE(page.message_label()->text().contains(QStringLiteral("Alice's laptop")));

  // Spaces alone, or the same name with spaces around it, ask nothing.
  const int renames = control("GET", "/hits").value("device_path", 0);
  type_and_finish(page.device_name_field(), QStringLiteral("   "));
  // Spaces alone stay in the field as typed, while a real name with spaces around it is replaced
  // by its trimmed form.
  EXPECT_EQ(QStringLiteral("   "), page.device_name_field()->text());
  EXPECT_FALSE(workers_running());
  type_and_finish(page.device_name_field(), QStringLiteral(" Alice's laptop  "));
  EXPECT_EQ(QStringLiteral("Alice's laptop"), page.device_name_field()->text());
  EXPECT_FALSE(workers_running());
  EXPECT_EQ(renames, control("GET", "/hits").value("device_path", 0));
}

TEST_F(GeneralPageTest, ARefusedRenameRestoresTheNameAndSaysSo) {
  sign_up_alice();
  GeneralPage page(hub.get(), nullptr);
  const QString before = page.accepted_device_name();
  const QString engine_before = engine_device_name(hub->engine());
  // The service answers 400 to the rename, so the engine reports a failure through the normal
  // path.
  refuse("device_path", "PUT", 400);
  type_and_finish(page.device_name_field(), QStringLiteral("Refused name"));
  ASSERT_TRUE(wait_for_workers());
  // The refusal is lifted before the engine is asked for its devices again.
  clear_scripts();
  ASSERT_TRUE(wait_until([&] { return !page.message_label()->text().isEmpty(); }));
  EXPECT_EQ(before, page.device_name_field()->text());
  EXPECT_EQ(before, page.accepted_device_name());
  EXPECT_TRUE(page.message_label()->text().contains(QStringLiteral("keeps its name")))
      << page.message_label()->text().toStdString();
  // The page could restore its field and still leave a half made change behind, so the engine's
  // own list is compared as well.
  EXPECT_EQ(engine_before, engine_device_name(hub->engine()));
}

// Closing the window while the service is slow to answer neither stops the
// rename nor makes it fail.
TEST_F(GeneralPageTest, ClosingTheWindowDuringASlowRenameKeepsTheRename) {
  sign_up_alice();
  // The two seconds leave time to close and destroy the window while the request is still open.
  slow_down("device_path", "PUT", 2);
  auto window = std::make_unique<vorn::SettingsWindow>(hub.get(), nullptr);
  window->show();
  type_and_finish(window->general_page()->device_name_field(), QStringLiteral("Slow name"));
  ASSERT_TRUE(workers_running());
  window->close();
  window.reset();
  ASSERT_TRUE(wait_for_workers());
  EXPECT_EQ(QStringLiteral("Slow name"), engine_device_name(hub->engine()));
  // One request in all: closing the window neither dropped the rename nor had it sent again.
  EXPECT_EQ(1, control("GET", "/hits").value("device_path", 0));
}

// The hub going while a page's worker is in the engine waits for it.
TEST_F(GeneralPageTest, TheHubEndsARenameUnderWayAtOnceAndOnlyThenItsEngine) {
  // A session that ends does not wait for a slow service: the rename's
  // call is ended on the engine thread, its worker ends, and only then the
  // engine goes (the worker never calls into a freed engine).
  sign_up_alice();
  slow_down("device_path", "PUT", 30);
  QPointer<QThread> worker;
  {
    // The page goes at the end of this scope while its worker goes on, so the hub alone is left to
    // end it.
    GeneralPage page(hub.get(), nullptr);
    type_and_finish(page.device_name_field(), QStringLiteral("Last name"));
    ASSERT_TRUE(workers_running());
    // The worker is found among the hub's children and kept in a QPointer, which turns null once
    // the hub has deleted it.
    worker = hub->findChild<QThread*>();
  }
  ASSERT_FALSE(worker.isNull());
  const auto began = std::chrono::steady_clock::now();
  // The service would hold the answer for 30 seconds, so an end within 2 shows that the call was
  // cut short and not waited for.
  hub.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
  EXPECT_TRUE(worker.isNull()) << "the worker went with the hub, its call ended";
}

// The folder's start and its own name show, its middle gives way.
void expect_shortened_in_the_middle(const QString& path, const QLabel* label) {
  const QString shown = label->text();
  // For example, in "/home/al…/Received" the ellipsis is at 8: the 8 characters before it must
  // begin the path, the 9 from index 9 on must end it, and 18 - 1 - 8 = 9 is at least 3.
  const int ellipsis = shown.indexOf(QChar(0x2026));
  // Without an ellipsis indexOf gives -1 and the slices below would mean nothing. This ASSERT
  // leaves only the helper; the calling test goes on.
  ASSERT_GT(ellipsis, 0) << shown.toStdString();
  EXPECT_TRUE(path.startsWith(shown.left(ellipsis))) << shown.toStdString();
  EXPECT_TRUE(path.endsWith(shown.mid(ellipsis + 1))) << shown.toStdString();
  EXPECT_GE(shown.size() - 1 - ellipsis, 3) << "its end shows: " << shown.toStdString();
  EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->width());
}

TEST_F(GeneralPageTest, ShowsTheDownloadFolderShortenedWithTheWholePathAsTip) {
  const QString deep = QString::fromStdString(downloads.string()) +
                       QStringLiteral(
                           "/a folder with a rather long name/and another one below it/"
                           "and a third, so the path is longer than the label/Received");
  ASSERT_TRUE(QDir().mkpath(deep));
  GeneralPage page(hub.get(), nullptr);
  page.resize(800, 500);
  page.show();
  // The layout gives the label its width only once events have run, and the shortening depends on
  // that width.
  QCoreApplication::processEvents();
  page.apply_download_directory(deep);
  EXPECT_EQ(deep, hub->download_directory());
  QLabel* label = page.directory_label();
  EXPECT_EQ(vorn::plain_text::tool_tip(deep), label->toolTip());
  expect_shortened_in_the_middle(deep, label);
  EXPECT_TRUE(label->text().endsWith(QStringLiteral("/Received"))) << label->text().toStdString();
  // A folder the engine refuses leaves the one before and says so.
  page.apply_download_directory(deep + QStringLiteral("/missing"));
  // The folder that was refused does not exist, so the hub, the label and its tip all have to stay
  // with the previous one.
  EXPECT_EQ(deep, hub->download_directory());
  EXPECT_EQ(vorn::plain_text::tool_tip(deep), label->toolTip());
  EXPECT_TRUE(page.message_label()->text().contains(QStringLiteral("missing")));
}

TEST_F(GeneralPageTest, ALongDownloadFolderNeverWidensThePage) {
  // Measured on a temporary page while the folder is still the usual one; the long path is set
  // only afterwards.
  const int usual = GeneralPage(hub.get(), nullptr).sizeHint().width();
  const QString deep = QString::fromStdString(downloads.string()) + QStringLiteral("/") +
                       QString(40, QLatin1Char('d')) + QStringLiteral("/") +
                       QString(60, QLatin1Char('e'));
  ASSERT_TRUE(QDir().mkpath(deep));
  ASSERT_TRUE(hub->set_download_directory(deep));
  // A page made while the folder is that long is as wide as any other.
  GeneralPage page(hub.get(), nullptr);
  EXPECT_EQ(usual, page.sizeHint().width());
  EXPECT_LE(page.minimumSizeHint().width(), usual);
  page.resize(page.sizeHint());
  page.show();
  QLabel* label = page.directory_label();
  EXPECT_LE(label->geometry().right(), page.width());
  // The window's room beyond the fields goes to the folder.
  const int narrow = label->width();
  // The label has to take all of the 300 added pixels while the name field keeps its fixed width.
  page.resize(page.width() + 300, page.height());
  QCoreApplication::processEvents();
  EXPECT_EQ(narrow + 300, label->width());
  EXPECT_EQ(vorn::settings_field_width, page.findChild<QLineEdit*>()->width());
  EXPECT_EQ(vorn::plain_text::tool_tip(deep), label->toolTip());
  expect_shortened_in_the_middle(deep, label);
}

TEST_F(GeneralPageTest, ReleasingTheMouseOverTheIntroductionTextOpensIt) {
  GeneralPage page(hub.get(), nullptr);
  page.show();
  auto introductions = [] {
    int count = 0;
    // The list of top level widgets also holds hidden windows, so only visible ones are counted.
    for (QWidget* window : QApplication::topLevelWidgets())
      if (qobject_cast<vorn::IntroWindow*>(window) != nullptr && window->isVisible()) ++count;
    return count;
  };
  QTest::mouseClick(page.introduction_label(), Qt::LeftButton);
  QTest::mouseClick(page.introduction_label(), Qt::LeftButton);
  // Each click opens a window of its own; a second click does not bring the first window back.
  EXPECT_EQ(2, introductions());
  // The introduction windows do not belong to the page, so they are finished here or they would
  // stay open for later tests. The list is a copy, so closing windows does not disturb the loop.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* intro = qobject_cast<vorn::IntroWindow*>(window)) intro->finish();
  QApplication::processEvents();
}

}  // namespace

}  // namespace vorn_test
