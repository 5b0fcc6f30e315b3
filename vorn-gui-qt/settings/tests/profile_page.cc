/*
 * These tests sign Alice up and then work a ProfilePage and its PasswordDialog as a user would. An
 * edit goes from the field to a worker, from there to the service, and its answer comes back to
 * the hub's model and the page, so the tests compare several of these places. Where nothing should
 * be sent, the service's request count is taken before and after. Answers need the event loop,
 * which is why the tests poll with wait_until instead of blocking.
 */
#include "vorn-gui-qt/settings/window/profile_page.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QThreadPool>

#include "page_fixture.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"
#include "vorn-gui-qt/settings/window/password_dialog.hh"
#include "vorn-gui-qt/settings/window/settings_widgets.hh"
#include "vorn-gui-qt/settings/window/settings_window.hh"

namespace vorn_test {

namespace {

using vorn::PasswordDialog;
using vorn::ProfilePage;

class ProfilePageTest : public PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    sign_up_alice();
  }

  // A route that was never asked for has no entry in the service's answer and counts as 0, so
  // tests can subtract without a special case.
  int hits(const std::string& route) { return control("GET", "/hits").value(route, 0); }

  // Opens the password dialog and types the two passwords.
  PasswordDialog* fill_password_dialog(ProfilePage& page, const QString& current,
                                       const QString& fresh) {
    // The call returns with the dialog open instead of waiting for it to close, so the test can go
    // on to fill it.
    page.change_password();
    PasswordDialog* dialog = page.password_window();
    // ASSERT cannot be used in a function that returns a value, so a missing dialog is recorded
    // here and null is returned for the caller to stop on.
    EXPECT_NE(nullptr, dialog);
    if (dialog == nullptr) return nullptr;
    dialog->current_password_field()->setText(current);
    dialog->new_password_field()->setText(fresh);
    return dialog;
  }
};

TEST_F(ProfilePageTest, ShowsTheSignedInUser) {
  ProfilePage page(hub.get(), nullptr);
  EXPECT_EQ(QStringLiteral("Alice"), page.fullname_field()->text());
  EXPECT_EQ(QString::fromStdString(alice_account().value("handle", std::string())),
            page.handle_field()->text());
  bool address_shown = false;
  // The address has no accessor on the page, so any label with exactly this text will do.
  for (QLabel* label : page.findChildren<QLabel*>())
    address_shown = address_shown || label->text() == QString::fromLatin1(alice);
  EXPECT_TRUE(address_shown);
}

TEST_F(ProfilePageTest, AnAcceptedNameReachesTheServiceAndTheModel) {
  ProfilePage page(hub.get(), nullptr);
  type_and_finish(page.fullname_field(), QStringLiteral("  Alice Liddell  "));
  // The field shows the trimmed name at once, before the service has answered.
  EXPECT_EQ(QStringLiteral("Alice Liddell"), page.fullname_field()->text());
  ASSERT_TRUE(wait_for_workers());
  // The worker may end before the hub's model has taken the new name, so the model is polled for.
  ASSERT_TRUE(wait_until([&] { return hub->me().fullname() == QStringLiteral("Alice Liddell"); }));
  EXPECT_EQ("Alice Liddell", alice_account().value("name", std::string()));
  EXPECT_EQ(QStringLiteral("Alice Liddell"), page.fullname_field()->text());
  EXPECT_TRUE(page.message_label()->text().isEmpty());
}

// Bob holds the handle "bob": the service refuses it for Alice.
TEST_F(ProfilePageTest, ARefusedHandleRestoresTheOldOneAndSaysWhy) {
  bob_driver();
  // Checks the premise: unless Bob really holds the handle, the service would accept it and the
  // test would fail for the wrong reason.
  ASSERT_EQ("bob", control("GET", std::string("/accounts/") + bob).value("handle", std::string()));
  ProfilePage page(hub.get(), nullptr);
  const QString before = page.handle_field()->text();
  type_and_finish(page.handle_field(), QStringLiteral("bob"));
  ASSERT_TRUE(wait_for_workers());
  ASSERT_TRUE(wait_until([&] { return !page.message_label()->text().isEmpty(); }));
  EXPECT_EQ(before, page.handle_field()->text());
  // The field, the hub's model and the service's record must agree on the old handle, so that a
  // refusal leaves no trace in any of them.
  EXPECT_EQ(before, hub->me().handle());
  EXPECT_EQ(before.toStdString(), alice_account().value("handle", std::string()));
  EXPECT_TRUE(page.message_label()->text().contains(QStringLiteral("someone else has that handle")))
      << page.message_label()->text().toStdString();
}

TEST_F(ProfilePageTest, EmptyNameAndHandleAreRefusedWithoutAsking) {
  ProfilePage page(hub.get(), nullptr);
  const int before = hits("profile_path");
  // `kept` is read while the table is built, before any typing, so it holds the value that the
  // field has to return to.
  const struct {
    const char* name;
    QLineEdit* field;
    QString kept;
    const char* said;
  } rows[] = {
      {"name", page.fullname_field(), page.fullname_field()->text(), "name cannot be empty"},
      {"handle", page.handle_field(), page.handle_field()->text(), "handle cannot be empty"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    type_and_finish(row.field, QStringLiteral("   "));
    EXPECT_EQ(row.kept, row.field->text());
    EXPECT_TRUE(page.message_label()->text().contains(QString::fromLatin1(row.said)));
    // Refusing an empty value is the page's own decision, made within the key press, so no worker
    // may exist even right after it.
    EXPECT_FALSE(workers_running());
  }
  EXPECT_EQ(before, hits("profile_path"));
  EXPECT_EQ("Alice", alice_account().value("name", std::string()));
}

// Closing the window while the service is slow: the change still reaches
// the service and the user's model, with no page left to tell.
TEST_F(ProfilePageTest, ClosingTheWindowDuringASlowChangeKeepsTheResult) {
  slow_down("profile_path", "POST", 2);
  auto window = std::make_unique<vorn::SettingsWindow>(hub.get(), nullptr);
  window->show();
  type_and_finish(window->profile_page()->fullname_field(), QStringLiteral("Slow Alice"));
  ASSERT_TRUE(workers_running());
  window->close();
  // The window and its page are gone here while the request is still open, so the answer has to
  // reach the model without passing through them.
  window.reset();
  ASSERT_TRUE(wait_for_workers());
  ASSERT_TRUE(wait_until([&] { return hub->me().fullname() == QStringLiteral("Slow Alice"); }));
  EXPECT_EQ("Slow Alice", alice_account().value("name", std::string()));
}

TEST_F(ProfilePageTest, AFileThatIsNoPictureIsNeverSent) {
  const QString path = QString::fromStdString((scratch / "not a picture.png").string());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("this is text, not a PNG");
  file.close();
  ProfilePage page(hub.get(), nullptr);
  const int before = hits("picture_path");
  page.apply_picture_file(path);
  // The file is read off this thread, so the message comes later and has to be waited for.
  EXPECT_TRUE(wait_until([&] {
    return page.message_label()->text().contains(QStringLiteral("not a picture.png"));
  })) << page.message_label()->text().toStdString();
  // The first message does not contain ".missing", so the second wait cannot be satisfied by a
  // text left over from the first file.
  page.apply_picture_file(path + QStringLiteral(".missing"));
  EXPECT_TRUE(wait_until(
      [&] { return page.message_label()->text().contains(QStringLiteral(".missing")); }));
  EXPECT_EQ(before, hits("picture_path"));
}

TEST_F(ProfilePageTest, PasswordDialogAsksForWhatIsMissing) {
  ProfilePage page(hub.get(), nullptr);
  page.show();
  PasswordDialog* dialog = fill_password_dialog(page, QString(), QString());
  ASSERT_NE(nullptr, dialog);
  // A widget has the focus only while its window is the active one, so without this the hasFocus
  // checks below would fail.
  QApplication::setActiveWindow(dialog);
  const int before = hits("password_path");
  // With both fields empty the current password is asked for first; once it is filled in, the next
  // click asks for the new one.
  dialog->confirm()->click();
  EXPECT_TRUE(dialog->message_label()->text().contains(QStringLiteral("current password")));
  EXPECT_TRUE(dialog->current_password_field()->hasFocus());
  dialog->current_password_field()->setText(QString::fromLatin1(alice_password));
  dialog->confirm()->click();
  EXPECT_TRUE(dialog->message_label()->text().contains(QStringLiteral("new password")));
  EXPECT_TRUE(dialog->new_password_field()->hasFocus());
  EXPECT_EQ(before, hits("password_path"));
}

// The dots that hide a password are bullets of the text's size, also
// under the settings window's tab sheet.
TEST_F(ProfilePageTest, PasswordsShowAsBullets) {
  QWidget window;
  window.setStyleSheet(vorn::settings_tab_style());
  // The page is a child of the styled window, so the sheet reaches the dialog through it; the
  // window also deletes the page.
  auto* page = new ProfilePage(hub.get(), &window);
  window.show();
  PasswordDialog* dialog =
      fill_password_dialog(*page, QStringLiteral("old"), QStringLiteral("new one"));
  ASSERT_NE(nullptr, dialog);
  dialog->show();
  QCoreApplication::processEvents();
  const QChar bullet(0x2022);
  // One bullet per character: "old" gives 3 and "new one", with its space, gives 7.
  EXPECT_EQ(QString(3, bullet), dialog->current_password_field()->displayText());
  EXPECT_EQ(QString(7, bullet), dialog->new_password_field()->displayText());
}

TEST_F(ProfilePageTest, AWrongPasswordIsSaidAndTheDialogStays) {
  ProfilePage page(hub.get(), nullptr);
  page.show();
  PasswordDialog* dialog =
      fill_password_dialog(page, QStringLiteral("not the password"), QStringLiteral("new one!"));
  ASSERT_NE(nullptr, dialog);
  dialog->confirm()->click();
  // The answer comes from a worker: the page waits for it without blocking.
  ASSERT_TRUE(wait_until([&] {
    return dialog->message_label()->text() == QStringLiteral("Wrong password.");
  })) << dialog->message_label()->text().toStdString();
  EXPECT_TRUE(dialog->isVisible());
  // The button must be usable again after the refusal, or the user would have to reopen the dialog
  // to correct a typing error.
  EXPECT_TRUE(dialog->confirm()->isEnabled()) << "a second try can be sent";
  EXPECT_EQ(dialog, page.password_window());
}

// Return in the new-password field submits once (not once more through a
// default button), and after the change the dialog is emptied and goes.
TEST_F(ProfilePageTest, AChangedPasswordEmptiesAndDeletesTheDialog) {
  ProfilePage page(hub.get(), nullptr);
  page.show();
  QPointer<PasswordDialog> dialog = fill_password_dialog(page, QString::fromLatin1(alice_password),
                                                         QStringLiteral("Alice's new password"));
  ASSERT_TRUE(dialog);
  // The fields are fetched while the dialog lives, and these plain pointers must not be used once
  // it has gone.
  QLineEdit* current = dialog->current_password_field();
  QLineEdit* fresh = dialog->new_password_field();
  // The service's answer comes while the loop runs: the dialog is emptied
  // before it goes, which its fields tell as they change.
  bool current_emptied = false;
  bool fresh_emptied = false;
  // The flags are the only way to see the emptying, since the fields are deleted along with the
  // dialog. Each connection ends with its field, before the flags go out of scope.
  QObject::connect(current, &QLineEdit::textChanged,
                   [&](const QString& text) { current_emptied = text.isEmpty(); });
  QObject::connect(fresh, &QLineEdit::textChanged,
                   [&](const QString& text) { fresh_emptied = text.isEmpty(); });
  const int before = hits("password_path");
  QTest::keyClick(fresh, Qt::Key_Return);
  // The page lets go of the dialog first and the dialog may be deleted a little later, so the two
  // are waited for separately.
  ASSERT_TRUE(wait_until([&] { return page.password_window() == nullptr; }));
  EXPECT_TRUE(wait_until([&] { return dialog.isNull(); }));
  EXPECT_TRUE(current_emptied);
  EXPECT_TRUE(fresh_emptied);
  // Exactly one request: a Return handled by both the field and a default button would make it
  // two.
  EXPECT_EQ(before + 1, hits("password_path"));
  // The service took the new password: changing it back needs it.
  PasswordDialog* again = fill_password_dialog(page, QStringLiteral("Alice's new password"),
                                               QString::fromLatin1(alice_password));
  ASSERT_NE(nullptr, again);
  // This second change proves that the new password is in force and also puts the usual one back.
  again->confirm()->click();
  EXPECT_TRUE(wait_until([&] { return page.password_window() == nullptr; }));
}

TEST_F(ProfilePageTest, CancellingThePasswordDialogEmptiesIt) {
  ProfilePage page(hub.get(), nullptr);
  page.show();
  PasswordDialog* dialog =
      fill_password_dialog(page, QStringLiteral("typed"), QStringLiteral("also typed"));
  ASSERT_NE(nullptr, dialog);
  QTest::keyClick(dialog, Qt::Key_Escape);
  // Cancelling hides the dialog but does not delete it at once, so its fields can still be read
  // here.
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(dialog->current_password_field()->text().isEmpty());
  EXPECT_TRUE(dialog->new_password_field()->text().isEmpty());
}

TEST_F(ProfilePageTest, OpeningThePasswordDialogAgainReplacesTheFirst) {
  ProfilePage page(hub.get(), nullptr);
  page.change_password();
  QPointer<PasswordDialog> first = page.password_window();
  page.change_password();
  // No events run between the two calls, so the first dialog has to be deleted directly and not
  // through deleteLater.
  EXPECT_TRUE(first.isNull());
  EXPECT_NE(nullptr, page.password_window());
}

TEST_F(ProfilePageTest, APictureIsScaledToFitBeforeItIsHandedOn) {
  const QString path = QString::fromStdString((scratch / "wide.png").string());
  QImage wide(2000, 1000, QImage::Format_RGB32);
  wide.fill(Qt::darkCyan);
  ASSERT_TRUE(wide.save(path));
  ProfilePage page(hub.get(), nullptr);
  const int before = hits("picture_path");
  page.apply_picture_file(path);
  // What the service stored is the scaled picture, uploaded by a worker.
  ASSERT_TRUE(wait_until([&] { return hits("picture_path") == before + 1; }));
  ASSERT_TRUE(wait_until([&] { return !hub->avatar_bytes(hub->my_id()).isEmpty(); }));
  EXPECT_TRUE(page.message_label()->text().isEmpty()) << page.message_label()->text().toStdString();
  QImage stored = QImage::fromData(hub->avatar_bytes(hub->my_id()));
  // The longer side is brought to 512 and the shape is kept: 2000 * 0.256 = 512 and 1000 * 0.256 =
  // 256.
  EXPECT_EQ(QSize(512, 256), stored.size());
}

// A picture file whose bytes come only once the test writes them into the
// pipe it is (a slow disk): the page must not wait for them.
class SlowPictureFile {
 public:
  explicit SlowPictureFile(const boost::filesystem::path& path) : path_(path.string()) {
    // mkfifo fails when the path already exists, so a pipe of the same name has to be unlinked
    // before a second one is made.
    EXPECT_EQ(0, ::mkfifo(path_.c_str(), 0600));
  }
  QString path() const { return QString::fromStdString(path_); }
  // Writes a picture into the pipe, once a reader has opened it.
  std::thread write() const {
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The path and the bytes are captured by value, so the thread depends neither on this object
    // nor on the local buffer. The caller has to join it.
    return std::thread([path = path_, bytes] {
      // Opening a pipe for writing blocks until someone opens it for reading, which is why this
      // runs on a thread of its own.
      const int fd = ::open(path.c_str(), O_WRONLY);
      if (fd < 0) return;
      const ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
      (void)written;
      ::close(fd);
    });
  }

 private:
  std::string path_;
};

TEST_F(ProfilePageTest, APictureFileIsReadOffTheInterfaceThread) {
  SlowPictureFile file(scratch / "slow.png");
  const int before = hits("picture_path");
  {
    // The page goes while the read waits: it hears nothing of the read.
    ProfilePage page(hub.get(), nullptr);
    const auto began = std::chrono::steady_clock::now();
    page.apply_picture_file(file.path());
    // No writer exists yet, so a read on this thread would hang here for good; returning within a
    // second shows that it went elsewhere.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
  }
  // The join returns only after a reader has opened the pipe, so the read goes on although its
  // page has been destroyed.
  std::thread(file.write()).join();
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
  // The finished read may have posted its result to this thread; delivering it now gives a wrong
  // upload the chance to show in the count below.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(before, hits("picture_path"));

  // A page that stays uploads what the read gave.
  ::unlink(file.path().toLocal8Bit().constData());
  SlowPictureFile again(scratch / "slow.png");
  ProfilePage page(hub.get(), nullptr);
  page.apply_picture_file(again.path());
  // The read is still waiting for its bytes, and that alone must not be reported as an error.
  EXPECT_TRUE(page.message_label()->text().isEmpty());
  std::thread writer = again.write();
  // Waiting comes before the join because the upload starts only when this thread runs its events.
  ASSERT_TRUE(wait_until([&] { return hits("picture_path") == before + 1; }));
  writer.join();
  ASSERT_TRUE(wait_until([&] { return !hub->avatar_bytes(hub->my_id()).isEmpty(); }));
  // The 300 by 300 picture is stored as 512 by 512, so small pictures are enlarged to the limit as
  // well.
  EXPECT_EQ(QSize(512, 512), QImage::fromData(hub->avatar_bytes(hub->my_id())).size());
}

}  // namespace

}  // namespace vorn_test
