#include "engine/machine/reception/received_names.hh"

#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem.hpp>

#include "engine/machine/seeded_hash.hh"

namespace {

using engine::machine::ClaimedNames;
using engine::machine::ConfinedFolder;
using engine::machine::LocalNames;
using engine::machine::sanitized;
using engine::machine::SeededHash;
using Components = std::vector<std::string>;

std::string joined(const Components& c) {
  std::string out;
  for (const auto& part : c) out += (out.empty() ? "" : "/") + part;
  return out;
}

// The disk as the names see it: a set of taken paths, and every path the
// names asked about.
struct Disk {
  std::set<std::string> taken;
  std::vector<std::string> asked;
  LocalNames::OnDisk predicate() {
    return [this](const Components& c) {
      asked.push_back(joined(c));
      return taken.count(joined(c)) != 0;
    };
  }
};

// A received name loses what a file manager would read otherwise: the
// characters names on disk do not keep, and the controls that show its
// letters in another order ("invoice<U+202E>txt.exe" shows as
// "invoiceexe.txt"). Other letters stay.
TEST(ReceivedNames, SanitizedReplacesWhatMisleads) {
  const std::pair<std::string, std::string> cases[] = {
      {"report.pdf", "report.pdf"},
      {"a:b*c?d\"e<f>g|h", "a-b-c-d-e-f-g-h"},
      {"invoice\xe2\x80\xaetxt.exe", "invoice-txt.exe"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xadname", "----name"},
      {"\xe2\x81\xa6"
       "a\xe2\x81\xa7"
       "b\xe2\x81\xa8"
       "c\xe2\x81\xa9",
       "-a-b-c-"},
      {"mark\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "mark---"},
      {"Jos\xc3\xa9 \xe2\x82\xac \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
       "Jos\xc3\xa9 \xe2\x82\xac \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},
      {"cut\xe2\x80", "cut\xe2\x80"},
  };
  for (const auto& [name, kept] : cases) EXPECT_EQ(kept, sanitized(name)) << name;
}

// Names are chosen on the disk's word until a folder is made by the
// reception itself: inside it (and below) only the reception's own claims
// count, so its files cost no look-ups. A folder of an earlier attempt, or
// one that exists already, is asked about as before.
TEST(LocalNames, InsideAFolderItMadeTheDiskIsNotAsked) {
  struct Case {
    const char* name;
    std::set<std::string> taken;
    // A folder restored from an earlier attempt's record, if any.
    bool restored;
    std::vector<Components> sender;
    std::vector<std::string> placed;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"a new folder and one below it",
       {},
       false,
       {{"F", "a"}, {"F", "b"}, {"F", "G", "c"}},
       {"F/a", "F/b", "F/G/c"},
       {"F"}},
      {"a folder of the user's: its names are asked",
       {"F"},
       false,
       {{"F", "a"}},
       {"F (2)/a"},
       {"F", "F (2)"}},
      {"a file at the top: asked", {"a"}, false, {{"a"}}, {"a (2)"}, {"a", "a (2)", ".a (2).part"}},
      {"a folder of an earlier attempt: asked",
       {},
       true,
       {{"F", "b"}},
       {"F/b"},
       {"F/b", "F/.b.part"}},
      {"folders whose names share a start keep their files apart",
       {},
       false,
       {{"F", "a"}, {"FF", "a"}, {"F", "F", "a"}, {"F", "a (2)"}, {"F", "F", "a"}},
       {"F/a", "FF/a", "F/F/a", "F/a (2)", "F/F/a (2)"},
       {"F", "FF"}},
      {"names alike inside a made folder stay apart",
       {},
       false,
       {{"F", "a:b"}, {"F", "a-b"}},
       {"F/a-b", "F/a-b (2)"},
       {"F"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Disk disk;
    disk.taken = c.taken;
    LocalNames names(disk.predicate());
    if (c.restored) names.restore({"F", "a"}, LocalNames::Placement{{"F", "a"}, ".a.part"});
    std::vector<std::string> placed;
    for (const auto& s : c.sender) placed.push_back(joined(names.assign(s).local));
    EXPECT_EQ(placed, c.placed);
    EXPECT_EQ(disk.asked, c.asked);
  }
}

// Names stay found, each in its own folder only, as the table grows past
// many sizes or after room was made for them all.
TEST(ClaimedNames, EachNameIsFoundInItsFolderThroughEveryGrowth) {
  const std::uint32_t count = 20000;
  for (const std::size_t room : {std::size_t{0}, std::size_t{count + 1}}) {
    SCOPED_TRACE(room);
    ClaimedNames names;
    names.reserve(room, 6 * room);
    for (std::uint32_t i = 0; i < count; ++i) {
      names.insert(i % 7, "f" + std::to_string(i));
      names.insert(i % 7, "f" + std::to_string(i));
    }
    names.insert(9, "");
    EXPECT_EQ(names.size(), count + 1);
    for (std::uint32_t i = 0; i < count; ++i) {
      ASSERT_TRUE(names.contains(i % 7, "f" + std::to_string(i))) << i;
      ASSERT_FALSE(names.contains((i + 1) % 7, "f" + std::to_string(i))) << i;
    }
    EXPECT_TRUE(names.contains(9, ""));
    EXPECT_FALSE(names.contains(0, ""));
    EXPECT_FALSE(names.contains(0, "f1"));
    EXPECT_FALSE(names.contains(1, "f"));
  }
}

// A table keeps where each name falls, and another table puts it elsewhere:
// names that a sender lines up on one slot of one table are apart in the
// next.
TEST(SeededHash, EachTableHashesUnderASeedOfItsOwn) {
  const SeededHash one;
  const SeededHash other;
  int same = 0;
  for (int i = 0; i < 64; ++i) {
    const std::string name = "photo " + std::to_string(i) + ".jpg";
    EXPECT_EQ(one(name), one(name));
    same += one(name) == other(name);
  }
  EXPECT_EQ(same, 0);
}

// Something that appears in a made folder after its names were chosen is
// found when the file is made or renamed; the names chosen then ask the
// disk again.
TEST(LocalNames, AFileThatAppearedInAMadeFolderIsStillAvoided) {
  Disk disk;
  LocalNames names(disk.predicate());
  const LocalNames::Placement first = names.assign({"F", "x"});
  EXPECT_EQ(joined(first.local), "F/x");
  disk.taken = {"F/.x.2.part", "F/x (2)"};
  disk.asked.clear();
  EXPECT_EQ(names.another_partial(first.local), ".x.3.part");
  EXPECT_EQ(joined(names.another_final(first.local)), "F/x (3)");
  EXPECT_EQ(disk.asked,
            (std::vector<std::string>{"F/.x.2.part", "F/.x.3.part", "F/x (2)", "F/x (3)"}));
}

// A partial file left by an earlier try of the same transfer (whose record
// was lost) is proved its own by its mark and removed; anything else with
// that name stays, and the file gets another partial name.
TEST(LocalNames, OnlyAPartialFileOfTheSameTransferIsReclaimed) {
  namespace bfs = boost::filesystem;
  const bfs::path root = bfs::temp_directory_path() / bfs::unique_path("names-%%%%%%%%");
  struct Case {
    const char* name;
    // The mark the old file was made with; empty: made by someone else.
    const char* made_with;
    bool reclaimed;
  };
  const Case cases[] = {
      {"an earlier try of this transfer", "tx-1", true},
      {"another transfer's partial file", "tx-2", false},
      {"the person's own file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bfs::remove_all(root);
    bfs::create_directories(root);
    if (*c.made_with) {
      ConfinedFolder before(root.string());
      before.set_mark(c.made_with);
      ::close(before.create_file({".a.part"}));
    } else {
      std::ofstream((root / ".a.part").string()) << "mine";
    }
    ConfinedFolder folder(root.string());
    folder.set_mark("tx-1");
    LocalNames names([&](const Components& p) { return folder.exists(p); },
                     [&](const Components& p) { return folder.remove_if_marked(p); });
    const LocalNames::Placement placed = names.assign({"a"});
    EXPECT_EQ(placed.partial, c.reclaimed ? ".a.part" : ".a.2.part");
    EXPECT_EQ(bfs::exists(root / ".a.part"), !c.reclaimed);
  }
  bfs::remove_all(root);
}

}  // namespace
