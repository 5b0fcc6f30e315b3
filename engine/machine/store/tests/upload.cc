#include "engine/machine/store/upload.hh"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "engine/machine/blocks/package_writer.hh"
#include "store_fixture.hh"
#include "vimo/archive/archive.hh"

namespace {

namespace bfs = boost::filesystem;
using engine::machine::unique_archive_name;
using engine::machine::upload_name;
using store_test::read_file;
using store_test::run_coroutine;
using store_test::TempFolder;
using store_test::write_file;

TEST(UploadName, OneFileAsItselfFoldersAndSeveralAsAPackage) {
  TempFolder folder;
  write_file(folder.path / "a.txt", "a");
  for (const char* name : {"Photos", "my.album", ".config"})
    bfs::create_directories(folder.path / name);
  struct Row {
    std::vector<std::string> paths;
    const char* name;
    bool packed;
  } rows[] = {
      {{(folder.path / "a.txt").string()}, "a.txt", false},
      {{(folder.path / "Photos").string()}, "Photos.zip", true},
      {{(folder.path / "my.album").string()}, "my.zip", true},
      {{(folder.path / ".config").string()}, "config.zip", true},
      {{(folder.path / "a.txt").string(), (folder.path / "Photos").string(), "/x"},
       "3 files.zip",
       true},
  };
  for (const auto& row : rows) {
    auto n = upload_name(row.paths);
    EXPECT_EQ(n.name, row.name);
    EXPECT_EQ(n.packed, row.packed) << row.name;
  }
}

TEST(UploadName, ArchiveEntriesGetNumberedNames) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"photo.jpg", "photo (2).jpg"},         {"photo (2).jpg", "photo (3).jpg"},
      {"photo (x).jpg", "photo (x) (2).jpg"}, {"notes (7)", "notes (8)"},
      {"dir/a.b.c", "dir/a.b (2).c"},
  };
  for (const auto& row : rows) EXPECT_EQ(unique_archive_name(row.in).string(), row.out);
}

TEST(PackageWriter, WritesThroughATemporaryNameAndLeavesNothingOnFailure) {
  TempFolder folder;
  write_file(folder.path / "in" / "a.txt", "alpha");
  write_file(folder.path / "in" / "b.txt", "beta");
  run_coroutine([&] {
    engine::machine::PackageWriter writer;
    const bfs::path target = folder.path / "out.zip";
    writer.write({folder.path / "in" / "a.txt", folder.path / "in" / "b.txt"}, target, false);
    EXPECT_TRUE(bfs::exists(target));
    EXPECT_FALSE(bfs::exists(folder.path / "out.zip.partial"));
    vimo::archive::extract(target, folder.path / "back");
    EXPECT_EQ(read_file(folder.path / "back" / "b.txt"), "beta");
    // A package of a path that is gone fails and leaves no file behind.
    const bfs::path broken = folder.path / "broken.zip";
    EXPECT_ANY_THROW(writer.write({folder.path / "gone"}, broken, true));
    EXPECT_FALSE(bfs::exists(broken));
    EXPECT_FALSE(bfs::exists(folder.path / "broken.zip.partial"));
  });
}

}  // namespace
