/*
 * Checks how IconProvider maps a file name to a kind and a kind to a picture. The first test
 * follows a name through kind_for and icon_for; the second compares the path table with the
 * pictures held by the shared instance, including kinds outside the table.
 */
#include "vorn-gui-qt/toolkit/painting/icon_provider.hh"

#include <gtest/gtest.h>

namespace {

using vorn::IconProvider;
namespace kinds = vorn::picture_kinds;

TEST(IconProviderTest, ChoosesByTheTextAfterTheLastDot) {
  struct Case {
    const char* name;
    int kind;
  };
  // Matching is case-sensitive, so JPG is unknown. A name without a dot is looked up whole: "pdf"
  // counts as a document, README as unknown. With two dots the last one decides, so song.mp3.txt
  // is a document.
  const Case cases[] = {
      {"holiday.jpg", kinds::picture},
      {"holiday.JPG", kinds::unknown_file},
      {"archive.tar.gz", kinds::archive},
      {"song.mp3.txt", kinds::document},
      {"budget.xlsx", kinds::spreadsheet},
      {"film.mkv", kinds::video},
      {"slides.pptx", kinds::powerpoint},
      {"logo.ai", kinds::illustrator},
      {"layers.psd", kinds::photoshop},
      {"track.flac", kinds::music},
      {"driver.cat", kinds::cat},
      {"pdf", kinds::document},
      {"README", kinds::unknown_file},
      {"ends-with-a-dot.", kinds::unknown_file},
      {".zip", kinds::archive},
      {"", kinds::unknown_file},
  };
  const IconProvider* provider = IconProvider::instance();
  for (const Case& c : cases) {
    const QString name = QString::fromUtf8(c.name);
    EXPECT_EQ(provider->kind_for(name), c.kind) << c.name;
    // Comparing addresses shows that icon_for hands out the stored picture itself, not a copy.
    EXPECT_EQ(&provider->icon_for(name), &provider->picture(c.kind)) << c.name;
  }
}

TEST(IconProviderTest, EveryKindHasItsPictureAndOthersTheUnknownDevice) {
  const IconProvider* provider = IconProvider::instance();
  EXPECT_EQ(provider, IconProvider::instance());
  const auto& paths = IconProvider::picture_paths();
  ASSERT_EQ(paths.size(), 18u);
  EXPECT_EQ(paths.at(kinds::folder), QStringLiteral(":/mimetypes/folder"));
  EXPECT_EQ(paths.at(kinds::linux_device), QStringLiteral(":/os/linux@2x"));
  EXPECT_EQ(paths.at(kinds::unknown_device), QStringLiteral(":/os/unknown@2x"));
  // The three document kinds share one picture.
  for (int kind : {kinds::unknown_file, kinds::spreadsheet}) {
    EXPECT_EQ(paths.at(kind), paths.at(kinds::document));
    EXPECT_EQ(provider->picture(kind).cacheKey(), provider->picture(kinds::document).cacheKey());
  }
  for (const auto& [kind, path] : paths) {
    // Comparing null with null keeps this valid whether or not the picture resources are linked
    // into the test.
    EXPECT_EQ(provider->picture(kind).isNull(), QPixmap(path).isNull()) << path.toStdString();
  }
  for (int outside : {-1, 18, 1000}) {
    EXPECT_EQ(&provider->picture(outside), &provider->picture(kinds::unknown_device)) << outside;
  }
}

}  // namespace
