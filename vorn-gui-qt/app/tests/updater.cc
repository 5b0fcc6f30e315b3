// The updater against the local service's update service over https: a
// good package runs, and each kind of bad one is refused with the dialog's
// message.
#include "vorn-gui-qt/app/update/updater.hh"

#include <sys/stat.h>

#include <fstream>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTcpServer>
#include <QThreadPool>

#include "engine/facade/api.hh"
#include "hub_fixture.hh"
#include "vimo/core/environment.hh"
#include "vimo/ids/version.hh"
#include "vorn-gui-qt/app/texts.hh"
#include "vorn-gui-qt/app/update/status_dialog.hh"

namespace {

using vorn::Updater;
namespace bfs = boost::filesystem;

// Looks the message up in the context under which texts.hh marks the updater's messages, so an
// expectation follows whatever translation is installed. A %1 in it stays for the caller to fill
// with arg().
QString text(const char* source) { return QCoreApplication::translate("vorn::Updater", source); }

// Offers are named from the program's own version, which an update must
// pass: `version(0, 0, 1)` is the next one, `version(0, 0, 0)` the own.
std::string version(int major_step, int minor_step, int third_step) {
  const vimo::Version own = engine::api::own_version();
  // The steps are added part by part with no carry, so a caller lowers a part itself: from 2.5.7,
  // version(0, 1, -7) gives 2.6.0.
  return std::to_string(own.major + major_step) + "." + std::to_string(own.minor + minor_step) +
         "." + std::to_string(own.third + third_step);
}

// The permission bits alone, without the file type. A path that stat cannot read gives 0, which
// fails the comparisons with 0700 and 0600 instead of passing unnoticed.
mode_t mode_of(const QString& path) {
  struct stat status;
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return 0;
  return status.st_mode & 0777;
}

// Holds one updater at a time over a folder in the fixture's scratch space. The folder outlives
// the updater, so a second updater in the same test meets what the first one kept. The usual order
// is offer(), make_updater(), check_once(), then a look at the counters and the dialog.
class UpdaterTest : public vorn_test::HubFixture {
 protected:
  void SetUp() override {
    HubFixture::SetUp();
    marker = QString::fromStdString((scratch / "marker").string());
    folder = QString::fromStdString((scratch / "home").string());
    vimo::os::setenv("TOLVANE_UPDATE_CA_FILE",
                     std::string(TOLVANE_SERVICE_KEYS_DIR) + "/service.crt", true);
    // The package reads this variable from the environment it inherits, so it must be set in this
    // process before a test installs anything.
    vimo::os::setenv("TOLVANE_UPDATE_TEST_MARKER", marker.toStdString(), true);
    port = control("GET", "/updates")["port"];
  }
  void TearDown() override {
    // The updater goes while its variables and the base fixture are still there; left to the
    // member's destructor it would live on until after TearDown.
    updater.reset();
    vimo::os::unsetenv("TOLVANE_UPDATE_CA_FILE");
    vimo::os::unsetenv("TOLVANE_UPDATE_TEST_MARKER");
    HubFixture::TearDown();
  }
  QUrl manifest(const char* scheme = "https") const {
    return QUrl(
        QStringLiteral("%1://127.0.0.1:%2/manifest.xml").arg(QLatin1String(scheme)).arg(port));
  }
  void offer(const std::string& version, const char* tamper = nullptr,
             const char* scheme = "https") {
    // "package_scheme" is the scheme of the package's address inside the manifest, apart from the
    // scheme the manifest itself is fetched with. The notes hold a line break and angle brackets,
    // which XML has to escape.
    nlohmann::json body = {{"version", version},
                           {"path", UPDATE_TEST_PACKAGE},
                           {"notes", "Faster sending.\nFewer <surprises>."},
                           {"package_scheme", scheme}};
    if (tamper != nullptr) body["tamper"] = tamper;
    control("POST", "/updates/offer", body);
  }
  // A fresh updater; its signals are counted.
  Updater& make_updater(const QUrl& address) {
    // The old updater is destroyed first because make_unique would build the new one before the
    // assignment frees the old, and two would share the folder for a moment. References from an
    // earlier call dangle from here on.
    updater.reset();
    updater = std::make_unique<Updater>(folder, address);
    checks = readies = downloads = up_to_dates = 0;
    QObject::connect(updater.get(), &Updater::checked, [this] { ++checks; });
    QObject::connect(updater.get(), &Updater::installer_ready, [this] { ++readies; });
    QObject::connect(updater.get(), &Updater::download_started, [this] { ++downloads; });
    QObject::connect(updater.get(), &Updater::up_to_date, [this] { ++up_to_dates; });
    return *updater;
  }
  bool check_once() {
    // The count is taken before check(), so an answer that comes during the call itself is still
    // seen, and a later check on the same updater is not mistaken for an earlier one.
    const int before = checks;
    updater->check();
    return wait_until([&] { return checks > before; });
  }
  // dialog() builds the dialog if there is none yet, so reading the message has that side effect.
  QString dialog_message() const { return updater->dialog()->message_label()->text(); }

  QString marker;
  QString folder;
  int port = 0;
  std::unique_ptr<Updater> updater;
  int checks = 0, readies = 0, downloads = 0, up_to_dates = 0;
};

TEST_F(UpdaterTest, AGoodPackageRunsFromItsVerifiedCopyWithoutAShell) {
  offer(version(0, 0, 1));
  Updater& u = make_updater(manifest());
  ASSERT_TRUE(check_once());
  ASSERT_TRUE(u.ready()) << dialog_message().toStdString();
  EXPECT_EQ(1, downloads);
  EXPECT_EQ(1, readies);
  EXPECT_EQ(0700u, mode_of(u.folder()));
  // The kept file has no execute bit: execve on it as it lies would fail.
  EXPECT_EQ(0600u, mode_of(u.package_path()));
  EXPECT_FALSE(u.dialog()->isVisible()) << "a quiet check shows nothing";

  int installing = 0;
  QObject::connect(&u, &Updater::installing, [&] { ++installing; });
  u.install();
  EXPECT_EQ(0, installing) << "checked and started on the pool";
  ASSERT_TRUE(wait_until([&] { return installing == 1; }));
  ASSERT_TRUE(wait_until([&] { return QFile::exists(marker); }, std::chrono::seconds(20)));
  QFile ran(marker);
  // The marker exists from the moment the package opens it, but its few bytes sit in the stdio
  // buffer until fclose. Waiting for a size above 0 keeps the test from reading an empty file.
  ASSERT_TRUE(wait_until([&] { return ran.size() > 0; }, std::chrono::seconds(5)));
  ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
  // The first line is argv[0], the plain program name and not a path; the exact match also rules
  // out further arguments.
  EXPECT_EQ(QByteArray("tolvane-update\n--from-client\n"), ran.readAll());

  // The next start finds the verified package and fetches nothing.
  Updater& later = make_updater(manifest());
  ASSERT_TRUE(check_once());
  EXPECT_TRUE(later.ready());
  EXPECT_EQ(0, downloads);
}

TEST_F(UpdaterTest, AnUpdaterThatGoesWhileItsPackageIsCheckedHearsNothingOfIt) {
  offer(version(0, 0, 1));
  make_updater(manifest());
  ASSERT_TRUE(check_once());
  ASSERT_TRUE(updater->ready());
  // The package's digest and signature are read on the pool, with the
  // updater busy meanwhile; the updater goes before their answer.
  updater->install();
  EXPECT_TRUE(updater->busy());
  updater.reset();
  // Waiting for the pool runs no event loop, so an answer posted to this thread is still queued
  // afterwards. The two calls that follow deliver it here, where a callback into the destroyed
  // updater would show up within this test.
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

TEST_F(UpdaterTest, BadPackagesAndAddressesAreRefusedWithTheDialogsMessage) {
  QTcpServer closed;
  // Port 0 lets the system choose a free port. Its number must be read before close(), after which
  // serverPort() gives 0; with the listener gone, a connection to it is refused.
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const QUrl nowhere(QStringLiteral("https://127.0.0.1:%1/manifest.xml").arg(closed.serverPort()));
  closed.close();
  const struct {
    const char* what;
    const char* tamper;
    const char* package_scheme;
    QUrl address;
    // Empty stands for the unreachable service, whose message ends in the network's own reason and
    // so cannot be written out here.
    QString message;
    // True for the rows in which a package was downloaded and then refused; a quiet check that
    // fails earlier leaves its message in a hidden dialog.
    bool shown;
  } rows[] = {
      {"a changed byte", "byte", "https", manifest(),
       text(vorn::texts::update_refused)
           .arg(QStringLiteral("its SHA-256 digest is not the manifest's")),
       true},
      {"a wrong signature", "signature", "https", manifest(),
       text(vorn::texts::update_refused).arg(QStringLiteral("its signature does not verify")),
       true},
      {"an http manifest", nullptr, "https", manifest("http"),
       text(vorn::texts::update_not_https).arg(manifest("http").toDisplayString()), false},
      {"an http package", nullptr, "http", manifest(),
       text(vorn::texts::update_bad_manifest)
           .arg(
               QStringLiteral("http://127.0.0.1:%1/packages/tolvane-update is not an https address")
                   .arg(port)),
       false},
      {"an unreachable manifest", nullptr, "https", nowhere, QString(), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    offer(version(0, 0, 1), row.tamper, row.package_scheme);
    Updater& u = make_updater(row.address);
    ASSERT_TRUE(check_once());
    EXPECT_FALSE(u.ready());
    EXPECT_EQ(0, readies);
    // Filling %1 with nothing leaves the fixed words before the reason, which are compared as a
    // prefix.
    if (row.message.isEmpty())
      EXPECT_TRUE(dialog_message().startsWith(text(vorn::texts::update_unreachable).arg(QString())))
          << dialog_message().toStdString();
    else
      EXPECT_EQ(row.message, dialog_message());
    EXPECT_EQ(row.shown, u.dialog()->isVisible()) << "refused packages are always told of";
    EXPECT_FALSE(QFile::exists(u.package_path())) << "a refused package is removed";
    EXPECT_FALSE(QFile::exists(u.package_path() + QStringLiteral(".part")));
    u.dialog()->hide();
  }
  EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(UpdaterTest, APackageChangedOnDiskIsRefusedRightBeforeItStarts) {
  offer(version(0, 0, 1));
  Updater& u = make_updater(manifest());
  ASSERT_TRUE(check_once());
  ASSERT_TRUE(u.ready());
  {
    // Inverting all bits changes the byte whatever it was (0x41 becomes 0xBE) and leaves the size
    // alone, so the digest has to catch it. The seek between get and put is required when a stream
    // turns from reading to writing, and the block's end flushes the change before install() reads
    // the file.
    std::fstream file(u.package_path().toStdString(),
                      std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(100);
    const char held = static_cast<char>(file.get());
    file.seekp(100);
    file.put(static_cast<char>(~held));
  }
  int installing = 0;
  QObject::connect(&u, &Updater::installing, [&] { ++installing; });
  u.install();
  ASSERT_TRUE(wait_until([&] { return !u.ready(); }));
  EXPECT_EQ(0, installing);
  EXPECT_FALSE(QFile::exists(u.package_path()));
  EXPECT_EQ(text(vorn::texts::update_refused_at_start)
                .arg(QStringLiteral("its SHA-256 digest is not the manifest's")),
            dialog_message());
  EXPECT_TRUE(u.dialog()->isVisible());
  // A condition that stays false just lets 500 ms pass, time in which a package started by mistake
  // could write the marker.
  wait_until([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(UpdaterTest, AskingShowsTheDialogAndACancelDropsOnlyTheRequestUnderWay) {
  offer(version(0, 0, 0));
  Updater& u = make_updater(manifest());
  // Nothing is under way yet. A cancel that was merely remembered would swallow the answer of the
  // next check.
  u.cancel();
  ASSERT_TRUE(check_once());
  EXPECT_EQ(1, up_to_dates) << "a cancel with nothing under way drops no later answer";

  const int before = checks;
  u.update_now();
  EXPECT_TRUE(u.dialog()->isVisible());
  EXPECT_TRUE(u.busy());
  u.cancel();
  // A canceled check still ends with checked(), which is what this waits for; up_to_dates staying
  // at 1 shows that its answer was dropped.
  ASSERT_TRUE(wait_until([&] { return checks > before; }));
  EXPECT_EQ(1, up_to_dates) << "the canceled check's answer is dropped";
  EXPECT_FALSE(u.dialog()->isVisible());

  // With a verified package waiting, asking installs it at once.
  offer(version(0, 0, 1));
  ASSERT_TRUE(check_once());
  ASSERT_TRUE(u.ready());
  int installing = 0;
  QObject::connect(&u, &Updater::installing, [&] { ++installing; });
  u.update_now();
  EXPECT_TRUE(wait_until([&] { return installing == 1; }));
  EXPECT_TRUE(wait_until([&] { return QFile::exists(marker); }, std::chrono::seconds(20)));

  // An updater that goes with a request under way reports nothing of it.
  Updater& going = make_updater(manifest());
  int errors = 0;
  QObject::connect(&going, &Updater::error, [&] { ++errors; });
  going.update_now();
  ASSERT_TRUE(going.busy());
  updater.reset();
  // No events are run after the reset, so this catches signals sent while the updater is being
  // destroyed. make_updater set checks to 0 for this updater.
  EXPECT_EQ(0, errors);
  EXPECT_EQ(0, checks);
}

// The dialog is built when something is to be shown in it, not with the
// updater that every start makes before its first window.
TEST_F(UpdaterTest, TheDialogIsMadeWhenFirstNeeded) {
  // Counts hidden dialogs as well, across the whole process, which is why the test compares with a
  // count taken beforehand.
  const auto dialogs = [] {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
      count += qobject_cast<vorn::StatusDialog*>(widget) != nullptr ? 1 : 0;
    return count;
  };
  offer(version(0, 0, 0));
  const int before = dialogs();
  Updater& u = make_updater(manifest());
  // Hiding or dismissing a dialog that does not exist yet must not build one.
  u.hide_dialog();
  u.dismiss_dialog();
  EXPECT_EQ(before, dialogs()) << "made with the updater";
  int resized = 0;
  QObject::connect(&u, &Updater::dialog_resized, [&] { ++resized; });
  vorn::StatusDialog* dialog = u.dialog();
  ASSERT_NE(nullptr, dialog);
  EXPECT_EQ(dialog, u.dialog()) << "one dialog";
  EXPECT_EQ(before + 1, dialogs());
  EXPECT_FALSE(dialog->isVisible());
  u.update_now();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(wait_until([&] { return resized > 0; })) << "the application places it again";
  EXPECT_TRUE(wait_until([&] { return checks > 0; }));
  u.dismiss_dialog();
  EXPECT_FALSE(dialog->isVisible());
  updater.reset();
  EXPECT_EQ(before, dialogs()) << "the dialog goes with its updater";
}

TEST_F(UpdaterTest, OnlyANewerVersionIsFetched) {
  const vimo::Version own = engine::api::own_version();
  ASSERT_GT(own.minor, 0) << "the rows below name an older minor version";
  // With 2.5.7 as the own version the rows are 2.5.7, 2.4.99, 2.5.8, 2.6.0 and 3.0.0. The second
  // has the larger third part and the last two have smaller later parts, so a comparison that does
  // not let the earlier part decide fails.
  const struct {
    std::string version;
    bool newer;
  } rows[] = {{version(0, 0, 0), false},
              {version(0, -1, 99 - own.third), false},
              {version(0, 0, 1), true},
              {version(0, 1, -own.third), true},
              {version(1, -own.minor, -own.third), true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.version);
    // A verified package left by an earlier row could spare the download that the newer rows
    // count.
    bfs::remove_all(folder.toStdString());
    offer(row.version);
    Updater& u = make_updater(manifest());
    ASSERT_TRUE(check_once());
    EXPECT_EQ(row.newer, u.ready());
    EXPECT_EQ(row.newer ? 1 : 0, downloads);
    EXPECT_EQ(row.newer ? 0 : 1, up_to_dates);
  }
  // Versions the manifest cannot mean are refused, not wrapped.
  const std::string too_large = version(0, 0, 300 - own.third);
  control("POST", "/updates/offer", {{"version", too_large}, {"path", UPDATE_TEST_PACKAGE}});
  Updater& u = make_updater(manifest());
  ASSERT_TRUE(check_once());
  EXPECT_FALSE(u.ready());
  EXPECT_TRUE(dialog_message().contains(QString::fromStdString(too_large)))
      << dialog_message().toStdString();
}

// The resident memory of this process, in bytes (0 where it cannot be read,
// and under the address sanitizer, whose allocator holds freed memory back in
// its quarantine: there the growth says nothing about what the updater kept,
// and the bytes the service sent bound the download instead).
qint64 resident_bytes() {
#if defined(__SANITIZE_ADDRESS__)
  return 0;
#endif
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  // A line such as "VmRSS:   12345 kB" loses its six-character label, and its first field times
  // 1024 gives 12641280 bytes.
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
  return 0;
}

TEST_F(UpdaterTest, AnEndlessManifestOrSignatureIsStoppedAtItsCeiling) {
  // Far above either ceiling, far below what an unbounded buffer takes.
  constexpr qint64 growth_max = 64 * 1024 * 1024;
  // One starting value serves both halves, so the second growth check covers the manifest and the
  // signature together.
  const qint64 start = resident_bytes();
  const QUrl endless(QStringLiteral("https://127.0.0.1:%1/endless/manifest.xml").arg(port));
  Updater& u = make_updater(endless);
  ASSERT_TRUE(check_once());
  EXPECT_EQ(text(vorn::texts::update_bad_manifest)
                .arg(QString::fromLatin1(vorn::texts::update_manifest_too_large)),
            dialog_message());
  EXPECT_FALSE(u.ready());
  EXPECT_LT(resident_bytes() - start, growth_max);
  // The service's count of sent bytes is read once no endless body is open, when it has stopped
  // growing.
  ASSERT_TRUE(wait_until([&] { return control("GET", "/updates")["endless_open"] == 0; }))
      << "the endless body was not left";
  const qint64 after_manifest = control("GET", "/updates")["endless_sent"];
  EXPECT_LT(after_manifest, growth_max) << "the download went on past its ceiling";

  control("POST", "/updates/offer",
          {{"version", version(0, 0, 1)}, {"path", UPDATE_TEST_PACKAGE}, {"endless", "signature"}});
  Updater& v = make_updater(manifest());
  ASSERT_TRUE(check_once());
  EXPECT_FALSE(v.ready());
  EXPECT_EQ(text(vorn::texts::update_refused).arg(QStringLiteral("its signature is malformed")),
            dialog_message());
  EXPECT_FALSE(QFile::exists(v.package_path()));
  EXPECT_LT(resident_bytes() - start, growth_max);
  ASSERT_TRUE(wait_until([&] { return control("GET", "/updates")["endless_open"] == 0; }));
  // The count runs on over both downloads, so the manifest's share is taken off to leave the
  // signature's.
  EXPECT_LT(qint64(control("GET", "/updates")["endless_sent"]) - after_manifest, growth_max);
}

}  // namespace
