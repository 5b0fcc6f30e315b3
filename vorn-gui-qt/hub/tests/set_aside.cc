// Files the engine could not use and moved aside: the person is told which
// and where, in one message, once.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

#include "hub_fixture.hh"
#include "vorn-gui-qt/hub/state/notices.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"

namespace {

namespace bfs = boost::filesystem;
using vorn_test::HubFixture;

class SetAsideNotice : public HubFixture {
 protected:
  // The texts of the message popups shown now.
  static QStringList messages() {
    QStringList texts;
    for (vorn::Popup* popup : vorn::NotificationStack::instance()->popups())
      if (auto* message = dynamic_cast<vorn::MessagePopup*>(popup))
        texts.append(message->text()->text());
    return texts;
  }
  static void close_popups() {
    for (vorn::Popup* popup : vorn::NotificationStack::instance()->popups()) popup->close();
    QCoreApplication::processEvents();
  }
  bfs::path engine_home() const { return home / ".local" / "share" / "tolvane"; }
  // With VORN_SCREENS_DIR set (a folder), the newest popup's picture as NAME.png.
  static void shoot(const char* name) {
    const QString folder = qEnvironmentVariable("VORN_SCREENS_DIR");
    const auto& popups = vorn::NotificationStack::instance()->popups();
    if (folder.isEmpty() || popups.isEmpty()) return;
    QTest::qWait(400);
    QDir().mkpath(folder);
    EXPECT_TRUE(popups.back()->grab().save(
        QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))));
  }
};

TEST_F(SetAsideNotice, TheFilesSetAsideAtTheStartAreNamedWithWhereTheyWentOnce) {
  struct Row {
    std::vector<const char*> damaged;  // made folders where the engine keeps files
    int lines;                         // the names the message lists (0: one sentence)
  };
  // Several: the count, the folder's line, one line per file.
  const Row rows[] = {{{"device.uuid"}, 0}, {{"device.uuid", "settings.json"}, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.damaged.size()) + " set aside");
    hub.reset();
    close_popups();
    for (const char* name : row.damaged) {
      bfs::remove_all(engine_home() / name);
      bfs::remove_all(engine_home() / (std::string(name) + ".corrupt"));
      bfs::create_directories(engine_home() / name / "in the way");
    }
    make_hub();
    QString told;
    ASSERT_TRUE(wait_until([&] {
      for (const QString& text : messages())
        if (text.contains(QStringLiteral("moved"))) told = text;
      return !told.isEmpty();
    })) << "nobody was told";
    shoot(row.lines == 0 ? "set-aside-one" : "set-aside-several");
    EXPECT_TRUE(told.contains(QString::fromStdString(engine_home().string())))
        << "the folder: " << told.toStdString();
    for (const char* name : row.damaged) {
      EXPECT_TRUE(told.contains(QString::fromUtf8(name))) << told.toStdString();
      EXPECT_TRUE(told.contains(QString::fromUtf8(name) + QStringLiteral(".corrupt")))
          << told.toStdString();
    }
    EXPECT_EQ(row.lines, told.count(QLatin1Char('\n'))) << told.toStdString();
    // Told once: later polls and the engine's own event of the same files
    // bring nothing new.
    close_popups();
    for (int i = 0; i < 5; ++i) hub->poll();
    QCoreApplication::processEvents();
    for (const QString& text : messages()) EXPECT_FALSE(text.contains(QStringLiteral("moved")));
  }
  // A start with nothing set aside says nothing.
  hub.reset();
  close_popups();
  make_hub();
  for (int i = 0; i < 5; ++i) hub->poll();
  QCoreApplication::processEvents();
  for (const QString& text : messages()) EXPECT_FALSE(text.contains(QStringLiteral("moved")));
}

// The test's platform opens nothing, as a desktop without xdg-open: the
// person is told, with the folder or the page, instead of nothing at all.
TEST_F(SetAsideNotice, AFolderOrAPageThatNothingOpensIsSaid) {
  close_popups();
  const QString folder = QStringLiteral("/home/ada/Downloads/a folder with a long name");
  EXPECT_FALSE(vorn::notices::open_folder(folder));
  const QUrl page(QStringLiteral("http://127.0.0.1:1/help"));
  EXPECT_FALSE(vorn::notices::open_page(page));
  const QStringList said = messages();
  ASSERT_EQ(2, said.size()) << said.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(said[0].contains(folder)) << said[0].toStdString();
  EXPECT_TRUE(said[0].contains(QStringLiteral("could not be opened")));
  EXPECT_TRUE(said[1].contains(page.toString())) << said[1].toStdString();
  close_popups();
}

}  // namespace
