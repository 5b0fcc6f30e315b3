#include "vimo/archive/archive.hh"

#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "vimo/tests/temporary_directory.hh"

namespace bfs = boost::filesystem;
using vimo::archive::Format;

namespace {

int sh(const std::string& command) { return std::system(command.c_str()); }

std::string output_of(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof(chunk), p)) > 0;) out.append(chunk, n);
  ::pclose(p);
  return out;
}

std::string random_text(std::size_t size) {
  std::mt19937 gen(size);
  std::string s(size, '\0');
  for (auto& c : s) c = char(gen());
  return s;
}

const auto renamer = [](const bfs::path& p) { return bfs::path("copy-of-" + p.string()); };

class Archive : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "src/top.txt", "top");
    write_file(dir / "src/tree/a.txt", "alpha");
    write_file(dir / "src/tree/sub/b.bin", random_text(5 * 1024 * 1024));
    write_file(dir / "src/tree/empty-file", "");
    write_file(dir / "src/tree/skip.tmp", "left out");
    bfs::create_directories(dir / "src/tree/empty-dir");
    write_file(dir / "src/other/top.txt", "second top");
    bfs::create_directories(dir / "src/lonely");
  }

  std::vector<bfs::path> items() {
    return {dir / "src/top.txt", dir / "src/tree", dir / "src/other/top.txt", dir / "src/lonely"};
  }

  TemporaryDirectory dir;
};

}  // namespace

TEST_F(Archive, EveryFormatIsReadableByStandardTools) {
  struct Row {
    Format format;
    std::string file;
    std::string verify;
  };
  for (const auto& row :
       std::vector<Row>{{Format::tar, "a.tar", ""},
                        {Format::tar_gzip, "a.tar.gz", "gzip -t "},
                        {Format::tar_bzip2, "a.tar.bz2", "bzip2 -t "},
                        {Format::zip, "a.zip", "python3 -m zipfile -t "},
                        {Format::zip_stored, "s.zip", "python3 -m zipfile -t "}}) {
    const auto out = dir / row.file;
    vimo::archive::archive(
        row.format, items(), out, renamer,
        [](const bfs::path& p) { return p.extension() == ".tmp"; }, false);
    if (!row.verify.empty()) {
      EXPECT_EQ(sh(row.verify + out.string() + " >/dev/null"), 0) << row.file;
    }
    const std::string listing = row.file.find(".zip") != std::string::npos
                                    ? output_of("python3 -m zipfile -l " + out.string())
                                    : output_of("bsdtar -tvf " + out.string());
    for (auto name :
         {"top.txt", "tree/a.txt", "tree/sub/b.bin", "tree/empty-file", "copy-of-top.txt"})
      EXPECT_NE(listing.find(name), std::string::npos) << row.file << " " << name;
    EXPECT_EQ(listing.find("skip.tmp"), std::string::npos) << row.file;
    EXPECT_EQ(listing.find("empty-dir"), std::string::npos) << row.file;
    EXPECT_EQ(listing.find("lonely"), std::string::npos) << row.file;

    const auto into = dir / ("x-" + row.file);
    bfs::create_directories(into);
    vimo::archive::extract(out, into);
    EXPECT_EQ(read_file(into / "tree/sub/b.bin"), read_file(dir / "src/tree/sub/b.bin"));
    EXPECT_EQ(read_file(into / "copy-of-top.txt"), "second top");
    EXPECT_EQ(bfs::file_size(into / "tree/empty-file"), 0u);
  }
}

TEST_F(Archive, MissingItemFailsOrIsLeftOut) {
  auto list = items();
  list.push_back(dir / "src/missing");
  EXPECT_THROW(vimo::archive::archive(Format::tar, list, dir / "m.tar", renamer, {}, false),
               vimo::Error);
  EXPECT_FALSE(bfs::exists(dir / "m.tar"));
  vimo::archive::archive(Format::tar, list, dir / "m.tar", renamer, {}, true);
  EXPECT_NE(output_of("bsdtar -tf " + (dir / "m.tar").string()).find("tree/a.txt"),
            std::string::npos);
}

TEST_F(Archive, LinksInsideATreeAreStoredAsLinks) {
  bfs::create_symlink("sub", dir / "src/tree/to-sub");
  bfs::create_symlink("a.txt", dir / "src/tree/to-a");
  vimo::archive::archive(Format::tar, {dir / "src/tree"}, dir / "l.tar", renamer, {}, false);
  const std::string listing = output_of("bsdtar -tvf " + (dir / "l.tar").string());
  EXPECT_NE(listing.find("tree/to-sub -> sub"), std::string::npos) << listing;
  EXPECT_NE(listing.find("tree/to-a -> a.txt"), std::string::npos) << listing;
  const auto into = dir / "x-links";
  bfs::create_directories(into);
  vimo::archive::extract(dir / "l.tar", into);
  EXPECT_EQ(bfs::read_symlink(into / "tree/to-sub"), "sub");
  EXPECT_EQ(read_file(into / "tree/to-sub/b.bin"), read_file(dir / "src/tree/sub/b.bin"));
}

TEST_F(Archive, ClashWithoutProposerIsAnError) {
  EXPECT_THROW(vimo::archive::archive(Format::tar, items(), dir / "c.tar", {}, {}, false),
               std::bad_function_call);
}

TEST_F(Archive, FifoIsNotReadInto) {
  ASSERT_EQ(sh("mkfifo " + (dir / "src/tree/pipe").string()), 0);
  EXPECT_THROW(
      vimo::archive::archive(Format::tar, {dir / "src/tree"}, dir / "f.tar", renamer, {}, false),
      vimo::Error);
  vimo::archive::archive(Format::tar, {dir / "src/tree"}, dir / "f.tar", renamer, {}, true);
  EXPECT_EQ(output_of("bsdtar -tf " + (dir / "f.tar").string()).find("pipe"), std::string::npos);
}

TEST_F(Archive, FileShorterThanAnnouncedFailsTheArchive) {
  // Kernel attribute files announce 4096 bytes and hold a few: the entry's
  // data cannot reach its header's size, which must not be padded.
  const bfs::path sys = "/sys/devices/system/cpu/online";
  if (!bfs::exists(sys) || bfs::file_size(sys) <= read_file(sys).size())
    GTEST_SKIP() << "no file here that reports more than it holds";
  for (bool ignore : {false, true}) {
    EXPECT_THROW(vimo::archive::archive(Format::tar, {dir / "src/top.txt", sys}, dir / "s.tar",
                                        renamer, {}, ignore),
                 vimo::archive::EntryBroken);
    EXPECT_FALSE(bfs::exists(dir / "s.tar"));
  }
}

TEST_F(Archive, ExtractNextToTheArchiveByDefault) {
  bfs::create_directories(dir / "d");
  vimo::archive::archive(Format::tar_gzip, {dir / "src/top.txt"}, dir / "d/one.tgz", {}, {}, false);
  vimo::archive::extract(dir / "d/one.tgz", boost::none);
  EXPECT_EQ(read_file(dir / "d/top.txt"), "top");
  // Never over an existing file.
  EXPECT_THROW(vimo::archive::extract(dir / "d/one.tgz", boost::none), vimo::Error);
  EXPECT_EQ(read_file(dir / "d/top.txt"), "top");
}
