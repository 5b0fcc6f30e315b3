/*
 * Checks the text form of UUID, the spellings that parsing accepts or refuses, and the random
 * generator within one process and across forked ones.
 */
#include "vimo/ids/uuid.hh"

#include <sys/wait.h>
#include <unistd.h>
#include <set>

#include <gtest/gtest.h>

using vimo::UUID;

TEST(UUID, NilAndTextForm) {
  EXPECT_EQ(UUID().to_string(), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(UUID(std::string()), UUID());
  UUID empty;
  EXPECT_THROW(empty.parse(""), UUID::ParseError);
}

TEST(UUID, ParseAcceptTable) {
  const std::string canonical = "0123abcd-4567-89ef-0a1b-2c3d4e5f6789";
  // Hyphens, enclosing braces and upper case are optional, and text after a complete UUID is
  // ignored. Output is in lower case with hyphens whatever the input was.
  for (std::string text :
       {"0123abcd456789ef0a1b2c3d4e5f6789", "0123abcd-4567-89ef-0a1b-2c3d4e5f6789",
        "{0123abcd-4567-89ef-0a1b-2c3d4e5f6789}", "0123ABCD-4567-89EF-0A1B-2C3D4E5F6789",
        "{0123abcd456789ef0a1b2c3d4e5f6789}", "0123abcd-4567-89ef-0a1b-2c3d4e5f6789trailing"})
    EXPECT_EQ(UUID(text).to_string(), canonical) << text;
}

TEST(UUID, ParseRejectTable) {
  // Hyphens come all four or not at all, an opening brace needs its closing one, and nothing else
  // may precede the 32 digits.
  for (std::string text :
       {"0123abcd-456789ef-0a1b-2c3d4e5f6789", "{0123abcd-4567-89ef-0a1b-2c3d4e5f6789",
        "0123abcd456789ef0a1b2c3d4e5f678", "0123abcd456789ef0a1b2c3d4e5f678g",
        "-0123abcd456789ef0a1b2c3d4e5f6789", "0123abcd-4567-89ef-0a1b2c3d4e5f6789",
        " 0123abcd456789ef0a1b2c3d4e5f6789", "{", "x"}) {
    try {
      UUID u(text);
      ADD_FAILURE() << text;
    } catch (const UUID::ParseError& e) {
      EXPECT_EQ(e.text(), text);
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos);
    }
  }
}

TEST(UUID, RandomIsVersionFourVariantOneAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string text = UUID::random().to_string();
    // Index 14 starts the third group (8 + 1 + 4 + 1) and holds the version. Index 19 starts the
    // fourth, where the variant bits 10 leave only 8, 9, a or b.
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(UUID, ProcessesStartedTogetherDrawDifferentIdentifiers) {
  int pipes[2];
  ASSERT_EQ(::pipe(pipes), 0);
  for (int i = 0; i < 4; ++i)
    if (::fork() == 0) {
      // The child leaves through _exit, so it never runs the rest of the test or the inherited
      // exit handlers.
      const std::string text = UUID::random().to_string();
      (void)!::write(pipes[1], text.data(), text.size());
      ::_exit(0);
    }
  ::close(pipes[1]);
  for (int i = 0; i < 4; ++i) ::wait(nullptr);
  std::string all;
  char chunk[256];
  // End of input comes only once every write end is closed: the parent closed its own above, the
  // children by exiting.
  for (ssize_t n; (n = ::read(pipes[0], chunk, sizeof(chunk))) > 0;) all.append(chunk, n);
  ::close(pipes[0]);
  ASSERT_EQ(all.size(), 4u * 36);
  std::set<std::string> seen;
  // Writes as short as 36 bytes are atomic on a pipe, so the texts cannot interleave and can be
  // cut at multiples of 36.
  for (int i = 0; i < 4; ++i) seen.insert(all.substr(i * 36, 36));
  EXPECT_EQ(seen.size(), 4u);
}
