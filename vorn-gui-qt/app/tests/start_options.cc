// The command line, as the program reads it.
#include "vorn-gui-qt/app/start/start_options.hh"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn-gui-qt/app/errors.hh"

namespace {

// Feeds argument lists to vorn::parse_command_line the way main would and compares the outcome
// with tables. A call can end in four ways: a null pointer when nothing was asked, a record of
// options, a CommandLineError, or an ExitRequest for help. The helper takes its list by value and
// points argv into that copy, so the returned record must own its strings, and the caller's list
// stays unchanged for later comparison.
std::unique_ptr<vorn::StartOptions> parse(std::vector<std::string> arguments) {
  // Inserted before any pointer is taken, because the insertion moves the strings and would leave
  // earlier pointers dangling.
  arguments.insert(arguments.begin(), "Tolvane");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // The closing null pointer that C promises at argv[argc]. It is not counted in the size passed
  // on.
  argv.push_back(nullptr);
  return vorn::parse_command_line(static_cast<int>(arguments.size()), argv.data());
}

TEST(CommandLine, TheTableOfRequests) {
  using Paths = std::vector<std::string>;
  const struct {
    std::vector<std::string> arguments;
    // Whether a record is expected at all. Only the empty command line gives none.
    bool record;
    // Linking wins over adding wherever it stands: in both mixed orders link is true and add is
    // false.
    bool link;
    bool add;
    // When both options appear, only the names given to --link remain: "--add y --link x z" gives
    // x and z. The first "--" ends the options and is dropped, while a second one is an ordinary
    // name.
    Paths paths;
    // What follows redeem/, with or without the scheme in front. The rest is taken whole, so a
    // second scheme inside it stays part of the value.
    const char* forwarded;
    // What follows login/. A link to any other place still gives a record, with this and the
    // forwarded value both empty.
    const char* startup;
  } rows[] = {
      {{}, false, false, false, {}, "", ""},
      {{"--add", "a", "b c", "d<e"}, true, false, true, {"a", "b c", "d<e"}, "", ""},
      {{"--link", "x", "--add", "y"}, true, true, false, {"x"}, "", ""},
      {{"--add", "y", "--link", "x", "z"}, true, true, false, {"x", "z"}, "", ""},
      {{"tolvane://redeem/CODE-1"}, true, false, false, {}, "CODE-1", ""},
      {{"redeem/CODE-2"}, true, false, false, {}, "CODE-2", ""},
      {{"tolvane://login/abc def"}, true, false, false, {}, "", "abc def"},
      {{"--open", "login/xyz"}, true, false, false, {}, "", "xyz"},
      {{"tolvane://elsewhere/x"}, true, false, false, {}, "", ""},
      {{"tolvane://redeem/a tolvane://b"}, true, false, false, {}, "a tolvane://b", ""},
      {{"--add", "p", "--open", "tolvane://redeem/Z"}, true, false, true, {"p"}, "Z", ""},
      // Names as the file system allows them: spaces, newlines, bytes that
      // are not UTF-8, a leading dash after "--".
      {{"--add", "two\nlines", " lead", "\xff\xfe"},
       true,
       false,
       true,
       {"two\nlines", " lead", "\xff\xfe"},
       "",
       ""},
      {{"--add", "--", "-x", "--link"}, true, false, true, {"-x", "--link"}, "", ""},
      {{"--link", "a", "--", "-b"}, true, true, false, {"a", "-b"}, "", ""},
      {{"--add", "a", "--", "--", "-"}, true, false, true, {"a", "--", "-"}, "", ""},
      {{"--", "tolvane://redeem/C"}, true, false, false, {}, "C", ""},
      {{"--add", "a", "--add", "b", "--link=c"}, true, true, false, {"c"}, "", ""},
      {{"--add", "a", "--add", "b"}, true, false, true, {"a", "b"}, "", ""},
  };
  for (const auto& row : rows) {
    std::string label;
    for (const std::string& argument : row.arguments) label += argument + " ";
    const auto options = parse(row.arguments);
    ASSERT_EQ(options != nullptr, row.record) << label;
    // Nothing to compare for the empty command line, and the checks below would dereference null.
    if (!options) continue;
    EXPECT_EQ(options->link, row.link) << label;
    EXPECT_EQ(options->add, row.add) << label;
    EXPECT_EQ(options->paths, row.paths) << label;
    EXPECT_EQ(options->forwarded_value, QString::fromUtf8(row.forwarded)) << label;
    EXPECT_EQ(options->startup_value, QString::fromUtf8(row.startup)) << label;
    EXPECT_FALSE(options->sign_out) << label;
  }
  const auto alone = parse({"--sign-out"});
  ASSERT_TRUE(alone);
  EXPECT_TRUE(alone->sign_out);
  EXPECT_TRUE(alone->paths.empty());
  // Signing out does not exclude other requests: the names to add are kept beside it.
  const auto with_files = parse({"--sign-out", "--add", "a"});
  ASSERT_TRUE(with_files);
  EXPECT_TRUE(with_files->sign_out && with_files->add);
  EXPECT_EQ(with_files->paths, Paths{"a"});
}

TEST(CommandLine, AHundredThousandNamesOfAFileManagerComeThroughInOrder) {
  for (const char* option : {"--add", "--link"}) {
    std::vector<std::string> arguments = {option};
    // Numbered names make a lost, doubled or reordered entry show up in the comparison.
    for (int i = 0; i < 100000; ++i) arguments.push_back("/home/a/file " + std::to_string(i));
    arguments.push_back("--");
    arguments.push_back("-last");
    const auto options = parse(arguments);
    ASSERT_TRUE(options != nullptr) << option;
    arguments.erase(arguments.begin());
    // With the option gone from the front, the "--" is second from the end. Removing it leaves
    // exactly the names expected, with "-last" as the final one.
    arguments.erase(arguments.end() - 2);
    EXPECT_EQ(options->paths, arguments) << option;
  }
}

TEST(CommandLine, BadCommandLinesSayWhatIsWrong) {
  const struct {
    std::vector<std::string> arguments;
    // A fragment that the message must contain. Links before and after "--" count together, so one
    // on each side is already too many. In the last row "-x" stands before the "--" and is read as
    // an option, not as a name.
    const char* says;
  } rows[] = {
      {{"tolvane://redeem/a", "tolvane://redeem/b"}, "open"},
      {{"--unknown"}, "unknown"},
      {{"--add"}, "add"},
      {{"--", "tolvane://redeem/a", "tolvane://redeem/b"}, "only one link"},
      {{"--open", "tolvane://redeem/a", "--", "tolvane://redeem/b"}, "only one link"},
      {{"--add", "a", "-x", "--", "b"}, "-x"},
  };
  for (const auto& row : rows) {
    try {
      // Must throw. An exception of another type is not caught here and fails the test through the
      // framework.
      parse(row.arguments);
      ADD_FAILURE() << row.arguments.front() << ": no error";
    } catch (const vorn::CommandLineError& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(row.says), std::string::npos) << text;
      // Whatever went wrong, the message also points the user to the help.
      EXPECT_NE(text.find("--help"), std::string::npos) << text;
    }
  }
}

TEST(CommandLine, HelpEndsTheStartWithZeroAndTheText) {
  for (const char* option : {"--help", "-h"}) {
    try {
      // The request for help wins over the valid --add that follows it.
      parse({option, "--add", "x"});
      ADD_FAILURE() << option << ": no exit";
    } catch (const vorn::ExitRequest& request) {
      EXPECT_EQ(request.status(), 0);
      const std::string text = request.what();
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // check.
      EXPECT_EQ(text.rfind("Usage: Tolvane", 0), 0u) << text;
      for (const char* word : {"--add", "--link", "--open", "--help"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    }
  }
}

}  // namespace
