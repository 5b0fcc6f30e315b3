/*
 * Checks the code page names and the conversions between wide, UTF-8 and native text. The native
 * encoding follows the locale variables, so each block sets its own through Locale.
 */
#include "vimo/os/encoding.hh"

#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace vimo::os;

TEST(Encoding, CharsetTable) {
  EXPECT_EQ(charset_name(65001), "UTF-8");
  EXPECT_EQ(charset_name(1252), "windows-1252");
  // Code pages 28591 to 28599 map in order to ISO-8859-1 to ISO-8859-9.
  for (unsigned i = 1; i <= 9; ++i)
    EXPECT_EQ(charset_name(28590 + i), "ISO-8859-" + std::to_string(i));
  try {
    charset_name(437);
    FAIL();
  } catch (const std::invalid_argument& e) {
    const std::string m = e.what();
    EXPECT_EQ(m.substr(m.size() - 3), "437");
  }
}

namespace {
// Runs the body with LC_ALL/LC_CTYPE/LANG naming one locale.
struct Locale {
  // Saves all three variables but sets only LC_ALL, which overrides the others.
  explicit Locale(const char* name) {
    for (auto var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* v = std::getenv(var);
      saved.emplace_back(var, v ? v : "");
      had.push_back(v != nullptr);
    }
    ::setenv("LC_ALL", name, 1);
  }
  ~Locale() {
    for (std::size_t i = 0; i < saved.size(); ++i)
      if (had[i])
        ::setenv(saved[i].first.c_str(), saved[i].second.c_str(), 1);
      else
        ::unsetenv(saved[i].first.c_str());
  }
  std::vector<std::pair<std::string, std::string>> saved;
  // Tells an unset variable from an empty one; both are saved as "", but only the unset one must
  // be removed again.
  std::vector<bool> had;
};
}  // namespace

TEST(Encoding, NativeIsTheLocaleCodeset) {
  {
    Locale c("C");
    EXPECT_EQ(native_code_page(), 20127u);
    EXPECT_EQ(ansi_from_wide(L"plain ascii"), "plain ascii");
    EXPECT_EQ(ansi_from_wide(L"caf\u00e9"), "caf");  // not representable
    EXPECT_EQ(native_from_utf8("caf\xc3\xa9"), "caf");
  }
  {
    Locale utf8("C.UTF-8");
    EXPECT_EQ(native_code_page(), 65001u);
    EXPECT_EQ(ansi_from_wide(L"caf\u00e9"), "caf\xc3\xa9");
    // With a UTF-8 locale, native and UTF-8 text are the same bytes.
    EXPECT_EQ(utf8_from_native("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(native_from_utf8("\xe2\x82\xac"), "\xe2\x82\xac");
  }
  EXPECT_EQ(ansi_from_wide(L""), "");
}
