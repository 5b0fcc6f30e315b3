#include "engine/config/record_journal.hh"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include "engine/config/journaled_record.hh"
#include "engine/limits.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"
#include "sched/tests/helpers.hh"

namespace {

namespace bfs = boost::filesystem;
using engine::JournaledRecord;
using engine::RecordJournal;
using json = nlohmann::json;
using sched::testing::run_coroutine;

std::string read_file(const bfs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const bfs::path& path, const std::string& text) {
  std::ofstream(path.string(), std::ios::binary | std::ios::trunc) << text;
}

/// What a read hands over: the older form's text, the head and the lines.
struct Read {
  bool found = false;
  std::string whole;
  std::string head;
  std::vector<std::string> lines;
};

Read read(const bfs::path& path) {
  Read r;
  RecordJournal journal(path);
  RecordJournal::Reader reader;
  reader.whole = [&](const std::string& t) { r.whole = t; };
  reader.head = [&](const std::string& t) { r.head = t; };
  reader.line = [&](const std::string& t) { r.lines.push_back(t); };
  r.found = journal.read(reader);
  return r;
}

std::string entry(int i, int value) { return json{{"i", i}, {"v", value}}.dump(); }

class Journal : public ::testing::Test {
 protected:
  void SetUp() override {
    base = bfs::temp_directory_path() / bfs::unique_path("record-journal-%%%%%%%%");
    bfs::create_directories(base);
    path = base / "work" / "record";
  }
  void TearDown() override {
    boost::system::error_code ignored;
    bfs::remove_all(base, ignored);
  }
  bfs::path journal_path() const { return path.string() + ".journal"; }
  /// A record of two entries in its base and two appended lines.
  void write_record() {
    RecordJournal journal(path);
    journal.begin_base("{\"name\":\"x\"}");
    journal.add_to_base({entry(0, 1), entry(1, 1)});
    journal.commit_base({});
    journal.append({entry(0, 2)});
    journal.append({entry(1, 3)});
  }
  bfs::path base;
  bfs::path path;
};

TEST_F(Journal, ReadsTheBaseThenTheJournalInOrder) {
  write_record();
  const Read r = read(path);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.head, "{\"name\":\"x\"}");
  EXPECT_EQ(r.lines,
            (std::vector<std::string>{entry(0, 1), entry(1, 1), entry(0, 2), entry(1, 3)}));
  EXPECT_FALSE(read(base / "none").found);
}

TEST_F(Journal, ATornOrDamagedTailEndsTheJournalAndIsCutAwayBeforeTheNextAppend) {
  const std::vector<std::string> kept = {entry(0, 1), entry(1, 1), entry(0, 2)};
  const struct {
    const char* name;
    std::string tail;
  } cases[] = {
      {"a line cut short", engine::journal_line(entry(1, 3)).substr(0, 9)},
      {"a line without its break",
       engine::journal_line(entry(1, 3)).substr(0, engine::journal_line(entry(1, 3)).size() - 1)},
      {"a changed byte", "{\"i\":1,\"v\":4} " + engine::journal_line(entry(1, 3)).substr(14)},
      {"zeros a crash left", std::string(4096, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bfs::remove_all(base / "work");
    {
      RecordJournal journal(path);
      journal.begin_base("{}");
      journal.add_to_base({entry(0, 1), entry(1, 1)});
      journal.commit_base({});
      journal.append({entry(0, 2)});
    }
    std::ofstream(journal_path().string(), std::ios::binary | std::ios::app) << c.tail;
    EXPECT_EQ(read(path).lines, kept);
    // The next append goes after the last whole line.
    {
      RecordJournal journal(path);
      RecordJournal::Reader ignore{[](const std::string&) {}, [](const std::string&) {},
                                   [](const std::string&) {}};
      ASSERT_TRUE(journal.read(ignore));
      journal.append({entry(1, 5)});
    }
    std::vector<std::string> after = kept;
    after.push_back(entry(1, 5));
    EXPECT_EQ(read(path).lines, after);
  }
}

TEST_F(Journal, ADamagedBaseIsRefusedWhole) {
  write_record();
  std::string text = read_file(path);
  text[text.find("\"v\":1")] = 'w';
  write_file(path, text);
  EXPECT_THROW(read(path), vimo::Error);
  // A base cut before its end line.
  write_record();
  text = read_file(path);
  write_file(path, text.substr(0, text.rfind("end")));
  EXPECT_THROW(read(path), vimo::Error);
}

TEST_F(Journal, ACompactionStartsAJournalOfItsOwnWithWhatChangedMeanwhile) {
  write_record();
  RecordJournal journal(path);
  RecordJournal::Reader ignore{[](const std::string&) {}, [](const std::string&) {},
                               [](const std::string&) {}};
  ASSERT_TRUE(journal.read(ignore));
  journal.begin_base("{\"name\":\"y\"}");
  journal.add_to_base({entry(0, 2)});
  // Appended while the base is written: on disk at once, in the old
  // journal, which holds until the new base is in place.
  journal.append({entry(1, 7)});
  EXPECT_NE(read_file(journal_path()).find(engine::journal_line(entry(1, 7))), std::string::npos);
  journal.add_to_base({entry(1, 3)});
  // The owner hands over what changed meanwhile as it is now (entry 1 is
  // older in the base than in the line appended), and what is appended
  // after that follows it.
  journal.hand_over_after();
  journal.append({entry(0, 9)});
  journal.commit_base({entry(1, 8)});
  const Read r = read(path);
  EXPECT_EQ(r.head, "{\"name\":\"y\"}");
  EXPECT_EQ(r.lines,
            (std::vector<std::string>{entry(0, 2), entry(1, 3), entry(1, 8), entry(0, 9)}));
}

TEST_F(Journal, AJournalOfAnotherGenerationIsIgnored) {
  // A compaction whose base was in place when it was cut off, before its
  // journal started: the old journal's lines are in the base already.
  write_record();
  const std::string old_journal = read_file(journal_path());
  {
    RecordJournal journal(path);
    RecordJournal::Reader ignore{[](const std::string&) {}, [](const std::string&) {},
                                 [](const std::string&) {}};
    ASSERT_TRUE(journal.read(ignore));
    journal.begin_base("{}");
    journal.add_to_base({entry(0, 2), entry(1, 3)});
    journal.commit_base({});
  }
  write_file(journal_path(), old_journal);
  EXPECT_EQ(read(path).lines, (std::vector<std::string>{entry(0, 2), entry(1, 3)}));
}

TEST_F(Journal, ARecordOfTheOlderFormIsReadWholeWhateverItsSize) {
  bfs::create_directories(path.parent_path());
  // One document on one line, as the versions before the journal wrote it
  // (larger than the one-off limit they read back).
  json files = json::array();
  for (int i = 0; i < 20000; ++i) files.push_back({{"id", i}, {"path", std::string(200, 'p')}});
  const std::string text = json{{"files", files}, {"root", "/r"}}.dump();
  write_file(path, text);
  const Read r = read(path);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.whole, text);
  EXPECT_TRUE(r.lines.empty());
  // An interrupted replacement of the older form is repaired first.
  bfs::rename(path, base / "work" / ".record.old");
  EXPECT_EQ(read(path).whole, text);
}

// An owner's entries, saved through a JournaledRecord.
struct Entries {
  std::vector<int> values;
  JournaledRecord::Form form() {
    JournaledRecord::Form f;
    f.head = [] { return std::string("{}"); };
    f.count = [this] { return values.size(); };
    f.line = [this](std::size_t i, bool) { return entry(static_cast<int>(i), values[i]); };
    return f;
  }
};

std::map<int, int> replay(const bfs::path& path) {
  std::map<int, int> out;
  for (const auto& l : read(path).lines) {
    const json e = json::parse(l);
    out[e.at("i").get<int>()] = e.at("v").get<int>();
  }
  return out;
}

TEST_F(Journal, WhatASaveWritesFollowsWhatChangedNotWhatCameBefore) {
  // Entries join and change a few at a time, as a reception's files do:
  // the bytes written per save, compactions included, stay flat from the
  // first thousand entries to the last.
  Entries entries;
  JournaledRecord record(path, entries.form());
  constexpr int total = 10000;
  constexpr int per_save = 20;
  std::vector<std::uint64_t> per_thousand;
  run_coroutine([&] {
    std::uint64_t mark = 0;
    for (int i = 0; i < total; i += per_save) {
      for (int k = i; k < i + per_save; ++k) {
        entries.values.push_back(1);
        record.touch(static_cast<std::size_t>(k));
        // and an older one changes again
        entries.values[static_cast<std::size_t>(k / 2)] += 1;
        record.touch(static_cast<std::size_t>(k / 2));
      }
      record.save();
      if ((i + per_save) % 1000 == 0) {
        per_thousand.push_back(record.bytes_written() - mark);
        mark = record.bytes_written();
      }
    }
  });
  // The last thousand costs at most a few times the first (compactions,
  // each no larger than the journal it replaces, are spread over the
  // saves); writing the whole record at every save would cost the last
  // thousand ten times the first.
  ASSERT_EQ(per_thousand.size(), total / 1000u);
  const std::uint64_t first = per_thousand[0] + per_thousand[1] + per_thousand[2];
  const std::uint64_t last = per_thousand[7] + per_thousand[8] + per_thousand[9];
  EXPECT_LT(last, 3 * first) << first << " bytes for the first three thousand, " << last
                             << " for the last three";
  // And what is read back is every entry as it is now.
  const std::map<int, int> back = replay(path);
  ASSERT_EQ(back.size(), entries.values.size());
  for (const auto& e : back) EXPECT_EQ(e.second, entries.values[static_cast<std::size_t>(e.first)]);
}

TEST_F(Journal, WhatChangesWhileABaseIsWrittenIsReadBackAsItIsAfter) {
  // An entry written at once while a base of several chunks is on its way,
  // and changed again before its chunk is made: read back as it is last,
  // never as the line appended before its chunk.
  Entries entries;
  entries.values.assign(3 * engine::limits::journal_chunk_entries, 0);
  const std::size_t late = entries.values.size() - 5;
  JournaledRecord record(path, entries.form());
  run_coroutine([&] {
    sched::Thread saving("save", [&] { record.save(); });
    sched::Thread changing("change", [&] {
      entries.values[late] = 1;
      record.touch(late);
      record.write_now();
      entries.values[late] = 2;
      record.touch(late);
    });
    sched::wait(saving);
    sched::wait(changing);
  });
  EXPECT_EQ(replay(path).at(static_cast<int>(late)), 2);
}

TEST_F(Journal, ARecordWrittenNowAndThenByPostsHoldsTheLatestOfEach) {
  Entries entries;
  entries.values.assign(100, 0);
  JournaledRecord record(path, entries.form());
  run_coroutine([&] {
    for (int round = 1; round <= 50; ++round) {
      for (std::size_t i = 0; i < entries.values.size(); i += 7) {
        entries.values[i] = round;
        record.touch(i);
      }
      record.post();
    }
    record.save();
  });
  const std::map<int, int> back = replay(path);
  ASSERT_EQ(back.size(), entries.values.size());
  for (const auto& e : back) EXPECT_EQ(e.second, entries.values[static_cast<std::size_t>(e.first)]);
  run_coroutine([&] { record.remove(); });
  EXPECT_FALSE(bfs::exists(path));
  EXPECT_FALSE(bfs::exists(journal_path()));
}

}  // namespace
