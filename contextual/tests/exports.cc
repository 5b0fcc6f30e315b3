// What the built modules show the dynamic linker: only their entry points,
// and no library of the engine or the interface.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

/// The standard output of `command`.
std::string output_of(const std::string& command) {
  // The deleter closes the pipe and waits for the command on every return. Its exit status is
  // dropped, so callers have to notice a failed command by its missing output.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) return "";
  std::string text;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get()))
    text.append(buffer, got);
  return text;
}

// Columns count from 0 and are split at white space. In an nm line such as "0000000000001139 T
// DllCanUnloadNow" column 2 is the name. Lines with fewer fields add nothing, and repeated words
// appear once.
std::set<std::string> words_in_column(const std::string& text, int column) {
  std::set<std::string> words;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i <= column && fields >> field; ++i)
      if (i == column) words.insert(field);
  }
  return words;
}

const char* const modules[] = {VORNMENU_INSTALLED_MODULE, VORNMENU_MODULE};

TEST(Exports, OnlyTheEntryPointsAreExported) {
  const std::set<std::string> entry_points = {
      "DllCanUnloadNow",          "DllGetClassObject",          "DllRegisterServer",
      "DllUnregisterServer",      "nautilus_module_initialize", "nautilus_module_list_types",
      "nautilus_module_shutdown",
  };
  for (const char* module : modules) {
    SCOPED_TRACE(module);
    const std::string listing = output_of(std::string("nm -D --defined-only ") + module);
    ASSERT_FALSE(listing.empty());
    // Comparing whole sets catches a lost entry point as well as a symbol that became visible by
    // accident.
    EXPECT_EQ(words_in_column(listing, 2), entry_points) << listing;
  }
}

TEST(Exports, ModuleNeedsNothingOfTheEngineOrTheInterface) {
  // The libraries a module may pull into the file manager: its extension
  // library with GLib, the C++ and C runtimes, and a sanitizer's runtime.
  const std::string allowed[] = {"libnautilus-extension",
                                 "libgio-2.0",
                                 "libgobject-2.0",
                                 "libglib-2.0",
                                 "libstdc++",
                                 "libm.",
                                 "libgcc_s",
                                 "libc.",
                                 "libasan",
                                 "libubsan",
                                 "ld-linux"};
  for (const char* module : modules) {
    SCOPED_TRACE(module);
    const std::string dynamic = output_of(std::string("readelf -d ") + module);
    std::istringstream lines(dynamic);
    int needed = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find("(NEEDED)") == std::string::npos) continue;
      ++needed;
      bool known = false;
      // readelf puts the library name in brackets, so the bracket ties the match to the start of
      // the name. The dot in "libm." matters too: "[libm.so.6]" matches, but "[libmount.so.1]"
      // does not.
      for (const auto& name : allowed) known = known || line.find("[" + name) != std::string::npos;
      EXPECT_TRUE(known) << line;
    }
    // If readelf failed or printed nothing, the loop would check no line at all and the test would
    // pass without this.
    EXPECT_GT(needed, 0);
  }
}

}  // namespace
