// The font library read beside the start's other work.
#include "vorn-gui-qt/resources/font_library.hh"

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

TEST(FontLibraryWarmUp, WaitsForTheConfigurationAndFontsUseIt) {
  {
    // Left without a wait, it waits for its thread when it goes.
    vorn::FontLibraryWarmUp unwaited;
  }
  vorn::FontLibraryWarmUp warm_up;
  // A font used meanwhile reads the configuration in its own thread.
  const QFontInfo meanwhile(QFont(QStringLiteral("DejaVu Sans")));
  warm_up.wait();
  warm_up.wait();
  FcConfig* config = FcConfigGetCurrent();
  ASSERT_NE(nullptr, config);
  FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
  ASSERT_NE(nullptr, fonts);
  EXPECT_GT(fonts->nfont, 0) << "the system's fonts are known";
  EXPECT_EQ(meanwhile.family(), QFontInfo(QFont(QStringLiteral("DejaVu Sans"))).family());
}

}  // namespace
