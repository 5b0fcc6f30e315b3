// Extraction of archives that come from outside: hostile names and links,
// bombs, damage, and the legitimate shapes that must still unpack. The
// archives are real ones, made by Python's tarfile and zipfile, GNU tar,
// bsdtar, gzip and bzip2.

#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "vimo/archive/archive.hh"
#include "vimo/tests/temporary_directory.hh"

namespace bfs = boost::filesystem;

namespace {

int sh(const std::string& command) { return std::system(command.c_str()); }

// Everything below `dir`, as paths relative to it.
std::set<std::string> tree(const bfs::path& dir) {
  std::set<std::string> found;
  boost::system::error_code ignored;
  for (bfs::recursive_directory_iterator it(dir, ignored), end; it != end; it.increment(ignored))
    found.insert(it->path().lexically_relative(dir).string());
  return found;
}

// Builds the named archives in `folder` with Python's tarfile and zipfile.
// Entries are (name, type, data, link target); sizes above the data are
// padded with zeros (sparse-looking bombs compress to nothing).
const char* const maker = R"PY(
import io, os, sys, tarfile, zipfile
folder, outside = sys.argv[1], sys.argv[2]
F, L, H, D = tarfile.REGTYPE, tarfile.SYMTYPE, tarfile.LNKTYPE, tarfile.DIRTYPE
class Zeros(io.RawIOBase):
    def readable(self):
        return True
    def readinto(self, b):
        b[:] = bytes(len(b))
        return len(b)
def tar(entries, mode="w"):
    with tarfile.open(path, mode, format=tarfile.GNU_FORMAT) as t:
        for entry in entries:
            name, type_, data, link = entry[:4]
            info = tarfile.TarInfo(name)
            info.type = type_
            info.linkname = link
            info.size = entry[4] if len(entry) > 4 else len(data)
            source = io.BufferedReader(Zeros()) if len(entry) > 4 else io.BytesIO(data)
            t.addfile(info, source)
cases = {
  "absolute": lambda: tar([(outside + "/evil", F, b"x", "")]),
  "dotdot": lambda: tar([("../outside/evil", F, b"x", "")]),
  "inner-dotdot": lambda: tar([("a/../../outside/evil", F, b"x", "")]),
  "symlink-absolute": lambda: tar([("link", L, b"", outside)]),
  "symlink-up": lambda: tar([("link", L, b"", "../outside")]),
  "symlink-deep-up": lambda: tar([("a/b/link", L, b"", "../../../outside/existing")]),
  "write-through-link": lambda: tar([("d", L, b"", "."), ("d/l", L, b"", "../outside")]),
  "link-then-file": lambda: tar([("d", L, b"", "sub"), ("sub", D, b"", ""), ("up", L, b"", "d/../.."), ("up/outside/evil", F, b"x", "")]),
  "hardlink-outside": lambda: tar([("h", H, b"", "../outside/existing")]),
  "hardlink-absolute": lambda: tar([("h", H, b"", outside + "/existing")]),
  "hardlink-preexisting": lambda: tar([("h", H, b"", "already-there")]),
  "chardev": lambda: tar([("dev", tarfile.CHRTYPE, b"", "")]),
  "fifo": lambda: tar([("fifo", tarfile.FIFOTYPE, b"", "")]),
  "overwrite": lambda: tar([("ok", F, b"first", ""), ("already-there", F, b"replaced", "")]),
  "dotdot-gz": lambda: tar([("../outside/evil", F, b"x", "")], "w:gz"),
  "xz-filter": lambda: tar([("plain", F, b"x", "")], "w:xz"),
  "zip-dotdot": lambda: zipfile.ZipFile(path, "w").writestr("../outside/evil", "x"),
  "zip-absolute": lambda: zipfile.ZipFile(path, "w").writestr(outside + "/evil", "x"),
  "empty-name": lambda: tar([(".", F, b"x", "")]),
  "root-as-file": lambda: tar([("./", F, b"x", "")]),
  # Links through links: each one alone looks inside.
  "chain-dot": lambda: tar([("a", L, b"", "."), ("b", L, b"", "a/../outside")]),
  "chain-two-hops": lambda: tar([("a", L, b"", "."), ("b", L, b"", "a"), ("c", L, b"", "b/../outside")]),
  "chain-dir-up": lambda: tar([("d", D, b"", ""), ("d/up", L, b"", ".."), ("e", L, b"", "d/up/../outside/existing")]),
  "chain-later-link": lambda: tar([("s", D, b"", ""), ("s/x", L, b"", "p/../../outside"), ("s/p", L, b"", ".")]),
  "chain-deep": lambda: tar([("a/b/f", F, b"f", ""), ("a/b/l", L, b"", "../.."), ("m", L, b"", "a/b/l/../outside")]),
  "chain-through-dotdot-link": lambda: tar([("u", L, b"", "."), ("v", L, b"", "u/u/u/../../../outside")]),
  "zip-chain": lambda: zip_links([("a", "."), ("b", "a/../outside")]),
  "benign": lambda: tar([("sub", D, b"", ""), ("sub/f", F, b"data", ""), ("l", L, b"", "sub/f"), ("sub/up", L, b"", "../l"), ("h", H, b"", "sub/f"), ("to-sub", L, b"", "./sub"), ("via-link", L, b"", "to-sub/f"), ("self", L, b"", ".")]),
  # Bombs: a few kilobytes that unpack to far more.
  "zeros-gz": lambda: tar([("zeros", F, b"", "", 32 << 20)], "w:gz"),
  "many-bz2": lambda: tar([("f%d" % i, F, b"x", "") for i in range(300)], "w:bz2"),
  "files-then-big": lambda: tar([("small", F, b"s" * 1000, ""), ("d", D, b"", ""), ("d/big", F, b"", "", 4 << 20)], "w:gz"),
}
def zip_links(links):
    with zipfile.ZipFile(path, "w") as z:
        for name, target in links:
            info = zipfile.ZipInfo(name)
            info.create_system = 3
            info.external_attr = (0o120777 << 16)
            z.writestr(info, target)
for kind, make in cases.items():
    path = os.path.join(folder, "hostile-" + kind)
    make()
)PY";

class Extract : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    made_ = new TemporaryDirectory;
    write_file(*made_ / "outside/existing", "precious");
    write_file(*made_ / "make.py", maker);
    ASSERT_EQ(sh("python3 " + (*made_ / "make.py").string() + " " + made_->path.string() + " " +
                 (*made_ / "outside").string()),
              0);
  }
  static void TearDownTestSuite() {
    delete made_;
    made_ = nullptr;
  }

  static bfs::path hostile(const std::string& kind) { return *made_ / ("hostile-" + kind); }

  // Extracting `archive` fails with E, and the destination holds what it
  // held before: the file "already-there", or nothing when it was missing.
  template <class E>
  void expect_refused(const bfs::path& archive, const std::string& kind,
                      const vimo::archive::ExtractLimits& limits = {}, bool existing = true) {
    SCOPED_TRACE(kind);
    // Beside "outside", so that a link climbing out reaches it.
    const auto dest = *made_ / ("dest-" + kind);
    if (existing) write_file(dest / "already-there", "mine");
    try {
      vimo::archive::extract(archive, dest, limits);
      ADD_FAILURE() << "extracted";
    } catch (const vimo::Error& e) {
      if constexpr (!std::is_same<E, vimo::Error>::value)
        if (!dynamic_cast<const E*>(&e))
          ADD_FAILURE() << "not the expected error class: " << e.what();
    }
    if (existing) {
      EXPECT_EQ(tree(dest), std::set<std::string>{"already-there"});
      EXPECT_EQ(read_file(dest / "already-there"), "mine");
    } else {
      EXPECT_FALSE(bfs::exists(dest));
    }
    EXPECT_EQ(tree(*made_ / "outside"), std::set<std::string>{"existing"});
    EXPECT_EQ(read_file(*made_ / "outside/existing"), "precious");
  }

  static TemporaryDirectory* made_;
  TemporaryDirectory dir;
};

TemporaryDirectory* Extract::made_ = nullptr;

}  // namespace

// Each is refused, nothing appears outside the destination, and nothing the
// extraction wrote before the refusal stays.
TEST_F(Extract, RefusesHostileArchives) {
  for (const std::string kind : {"absolute",
                                 "dotdot",
                                 "inner-dotdot",
                                 "symlink-absolute",
                                 "symlink-up",
                                 "symlink-deep-up",
                                 "write-through-link",
                                 "link-then-file",
                                 "hardlink-outside",
                                 "hardlink-absolute",
                                 "hardlink-preexisting",
                                 "chardev",
                                 "fifo",
                                 "overwrite",
                                 "dotdot-gz",
                                 "xz-filter",
                                 "zip-dotdot",
                                 "zip-absolute",
                                 "empty-name",
                                 "root-as-file"})
    expect_refused<vimo::Error>(hostile(kind), kind);
}

// A link that is judged alone stays inside, but leads out through links
// before or after it: refused, and none of the links is left behind.
TEST_F(Extract, RefusesLinksThatLeadOutThroughOtherLinks) {
  for (const std::string kind : {"chain-dot", "chain-two-hops", "chain-dir-up", "chain-later-link",
                                 "chain-deep", "chain-through-dotdot-link", "zip-chain"}) {
    expect_refused<vimo::Error>(hostile(kind), kind);
    expect_refused<vimo::Error>(hostile(kind), kind + " into a new folder", {}, false);
  }
}

TEST_F(Extract, LinksThatStayInsideAreKept) {
  const auto dest = dir / "benign";
  vimo::archive::extract(hostile("benign"), dest);
  EXPECT_EQ(read_file(dest / "l"), "data");
  EXPECT_EQ(read_file(dest / "sub/up"), "data");
  EXPECT_EQ(read_file(dest / "h"), "data");
  EXPECT_EQ(read_file(dest / "via-link"), "data");
  EXPECT_EQ(bfs::read_symlink(dest / "self"), ".");
}

// A bomb stops at its bound, before the bound's worth is on disk, and what
// was written goes; the same archive unpacks within a bound that fits it.
TEST_F(Extract, BoundsStopBombsAndLeaveNothing) {
  // A sparse file of 1 GiB: its holes count.
  write_file(dir / "sparse-src/small", "s");
  ASSERT_EQ(sh("truncate -s 1G " + (dir / "sparse-src/holes").string()), 0);
  ASSERT_EQ(sh("tar -C " + (dir / "sparse-src").string() + " --sparse -cf " +
               (dir / "sparse.tar").string() + " small holes"),
            0);
  struct Row {
    bfs::path archive;
    vimo::archive::ExtractLimits limits;
  };
  const std::vector<Row> rows = {
      {hostile("zeros-gz"), {1 << 20, 100}},
      {hostile("many-bz2"), {1 << 20, 100}},
      {hostile("files-then-big"), {1 << 20, 100}},
      {dir / "sparse.tar", {64 << 20, 100}},
  };
  for (const auto& row : rows) {
    expect_refused<vimo::archive::TooLarge>(row.archive, row.archive.filename().string(),
                                            row.limits);
    expect_refused<vimo::archive::TooLarge>(
        row.archive, row.archive.filename().string() + " into a new folder", row.limits, false);
  }
  const auto fits = dir / "fits";
  vimo::archive::extract(hostile("many-bz2"), fits, {1 << 20, 300});
  EXPECT_EQ(tree(fits).size(), 300u);
}

// A disk that fills up (here the file-size limit of the process) fails the
// extraction, which removes what it wrote.
TEST_F(Extract, FullDiskLeavesNothing) {
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  struct rlimit small = before;
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  expect_refused<vimo::Error>(hostile("files-then-big"), "full disk");
  expect_refused<vimo::Error>(hostile("files-then-big"), "full disk, new folder", {}, false);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::sigaction(SIGXFSZ, &previous, nullptr);
}

// Damage and cuts that the tools themselves report are errors, and nothing
// stays on disk.
TEST_F(Extract, DamagedOrCutArchivesAreErrors) {
  write_file(dir / "src/a.txt", std::string(3000, 'a'));
  write_file(dir / "src/b.bin", std::string(20000, 'b'));
  write_file(dir / "src/c.txt", "c");
  const std::string src = (dir / "src").string();
  ASSERT_EQ(sh("bsdtar -C " + src + " -cf " + (dir / "t.tar").string() + " a.txt b.bin c.txt"), 0);
  ASSERT_EQ(sh("gzip -k " + (dir / "t.tar").string()), 0);
  ASSERT_EQ(sh("bzip2 -k " + (dir / "t.tar").string()), 0);
  ASSERT_EQ(
      sh("cd " + src + " && python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], " +
         "\"w\"); [z.write(n) for n in (\"a.txt\", \"b.bin\", \"c.txt\")]' " +
         (dir / "t.zip").string()),
      0);
  const std::string tar = read_file(dir / "t.tar"), gz = read_file(dir / "t.tar.gz"),
                    bz = read_file(dir / "t.tar.bz2"), zip = read_file(dir / "t.zip");
  auto flipped = [](std::string bytes, std::size_t at) {
    bytes[at] = char(bytes[at] ^ 0x40);
    return bytes;
  };
  // A flipped bit inside compressed data can land where the decoder never
  // looks (an unused code length, say) and leave the stream sound; the tar's
  // time stamps change the stream on every run. Take the first byte from the
  // middle on whose flip the tool's own test (`gzip -t`, `bzip2 -t`) fails.
  auto damaged_data = [&](const std::string& bytes, const std::string& tool) {
    const auto probe = dir / ("probe." + tool);
    for (std::size_t at = bytes.size() / 2; at + 8 < bytes.size(); ++at) {
      std::string candidate = flipped(bytes, at);
      write_file(probe, candidate);
      if (sh(tool + " -t " + probe.string() + " 2>/dev/null") != 0) return candidate;
    }
    ADD_FAILURE() << "no damaging flip found for " << tool;
    return bytes;
  };
  struct Row {
    std::string name;
    std::string bytes;
  };
  const std::vector<Row> rows = {
      // tar: a.txt's header and data fill blocks 0 to 6, b.bin's 7 to 47.
      {"tar cut between entries", tar.substr(0, 7 * 512)},
      {"tar cut after the last entry", tar.substr(0, 48 * 512 + 512 + 512)},
      {"tar cut inside an entry", tar.substr(0, 20 * 512)},
      {"tar with half its end marker", tar.substr(0, 50 * 512 + 512)},
      {"gzip checksum", flipped(gz, gz.size() - 6)},
      {"gzip length", flipped(gz, gz.size() - 2)},
      {"gzip cut short", gz.substr(0, gz.size() - 4)},
      {"gzip data", damaged_data(gz, "gzip")},
      {"bzip2 data", damaged_data(bz, "bzip2")},
      {"bzip2 cut short", bz.substr(0, bz.size() - 4)},
      {"zip crc", flipped(zip, zip.find("aaaa") + 10)},
      {"zip cut between entries", zip.substr(0, zip.find("PK\3\4", 4))},
  };
  for (const auto& row : rows) {
    const auto file = dir / ("damaged-" + std::to_string(&row - rows.data()));
    write_file(file, row.bytes);
    expect_refused<vimo::archive::Damaged>(file, row.name);
  }
  write_file(dir / "empty", "");
  expect_refused<vimo::Error>(dir / "empty", "empty file");
  // The sound ones unpack, concatenated compressed streams included.
  const std::string t = (dir / "t.tar").string();
  ASSERT_EQ(sh("(head -c 4096 " + t + " | gzip; tail -c +4097 " + t + " | gzip) > " + t + ".2.gz"),
            0);
  ASSERT_EQ(
      sh("(head -c 4096 " + t + " | bzip2; tail -c +4097 " + t + " | bzip2) > " + t + ".2.bz2"), 0);
  for (const std::string name :
       {"t.tar", "t.tar.gz", "t.tar.bz2", "t.zip", "t.tar.2.gz", "t.tar.2.bz2"}) {
    const auto into = dir / ("sound-" + name);
    vimo::archive::extract(dir / name, into);
    EXPECT_EQ(read_file(into / "b.bin"), std::string(20000, 'b')) << name;
  }
}

// `tar -C dir -cf a.tar .` stores the folder itself as "./": that is the
// destination, whether it exists or not.
TEST_F(Extract, RootEntryIsTheDestination) {
  write_file(dir / "src/top.txt", "top");
  write_file(dir / "src/sub/inner.txt", "inner");
  const std::string src = (dir / "src").string();
  ASSERT_EQ(sh("tar -C " + src + " -cf " + (dir / "gnu.tar").string() + " ."), 0);
  ASSERT_EQ(sh("bsdtar -C " + src + " -czf " + (dir / "bsd.tgz").string() + " ."), 0);
  ASSERT_EQ(sh("tar -C " + src + " -cjf " + (dir / "gnu.tbz").string() + " ./"), 0);
  for (const std::string name : {"gnu.tar", "bsd.tgz", "gnu.tbz"}) {
    for (bool existing : {true, false}) {
      const auto into = dir / (name + (existing ? "-existing" : "-new"));
      if (existing) bfs::create_directories(into);
      vimo::archive::extract(dir / name, into);
      EXPECT_EQ(tree(into), (std::set<std::string>{"top.txt", "sub", "sub/inner.txt"})) << name;
      EXPECT_EQ(read_file(into / "sub/inner.txt"), "inner") << name;
    }
  }
}
