// What the hub keeps in the settings store: the download directory it
// hands the engine and the combinations of the two global shortcuts.
#include <gtest/gtest.h>

#include "hub_fixture.hh"
#include "vimo/core/environment.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/platform/global_shortcut.hh"

namespace {

namespace bfs = boost::filesystem;
using vorn_test::HubFixture;

class HubSettings : public HubFixture {
 protected:
  QString stored_directory() {
    return vorn::settings()[vorn::keys::engine_group]
        .get(vorn::keys::download_directory)
        .toString();
  }
};

TEST_F(HubSettings, ARefusedDownloadDirectoryIsNotStored) {
  QString missing = QString::fromStdString((scratch / "nowhere").string());
  EXPECT_FALSE(hub->set_download_directory(missing));
  EXPECT_TRUE(stored_directory().isEmpty());
  EXPECT_EQ(QString::fromStdString(downloads.string()), hub->download_directory());

  // A name with spaces and letters beyond ASCII goes through whole.
  bfs::path chosen = scratch / "Téléchargements reçus";
  bfs::create_directories(chosen);
  QString path = QString::fromStdString(chosen.string());
  EXPECT_TRUE(hub->set_download_directory(path));
  EXPECT_EQ(path, stored_directory());
  EXPECT_EQ(path, hub->download_directory());

  // The next hub hands the stored directory to its engine.
  vimo::os::unsetenv("TOLVANE_DOWNLOAD_DIR");
  make_hub();
  EXPECT_EQ(path, hub->download_directory());
}

TEST_F(HubSettings, ShortcutsTakeTheGivenTheStoredOrTheDefaultCombination) {
  auto first = [&] { return hub->first_shortcut()->key_sequence().toString(); };
  auto second = [&] { return hub->second_shortcut()->key_sequence().toString(); };
  // The offscreen desktop grabs nothing: every registration says so.
  EXPECT_FALSE(hub->set_first_shortcut(QString()));
  EXPECT_EQ(vorn::keys::first_shortcut_default, first()) << "nothing stored: the default";
  EXPECT_FALSE(hub->set_second_shortcut(QString()));
  EXPECT_EQ(vorn::keys::second_shortcut_default, second());

  vorn::settings()[vorn::keys::shortcut_group].set(vorn::keys::first_shortcut,
                                                   QStringLiteral("Ctrl+Alt+P"));
  hub->set_first_shortcut(QString());
  EXPECT_EQ(QStringLiteral("Ctrl+Alt+P"), first()) << "the stored one";
  hub->set_first_shortcut(QStringLiteral("Ctrl+Alt+Q"));
  EXPECT_EQ(QStringLiteral("Ctrl+Alt+Q"), first()) << "a given one, whatever is stored";
  EXPECT_EQ(QStringLiteral("Ctrl+Alt+P"),
            vorn::settings()[vorn::keys::shortcut_group].get(vorn::keys::first_shortcut))
      << "nothing stored by the hub";
  EXPECT_EQ(vorn::keys::second_shortcut_default, second()) << "the other stays";
}

}  // namespace
