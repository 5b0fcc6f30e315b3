#include "engine/machine/store/upload_resumable.hh"

#include <gtest/gtest.h>

#include "store_fixture.hh"

namespace {

using engine::machine::ResumableUpload;
using store_test::pattern;
using store_test::read_file;
using store_test::run_coroutine;
using store_test::TempFolder;
using store_test::UploadStorage;
using store_test::write_file;

// The log lines of requests to /upload/, without the step column.
std::vector<std::string> uploads(UploadStorage& storage) {
  std::vector<std::string> out;
  for (const auto& line : storage.log()) {
    if (line.find(" /upload/") == std::string::npos) continue;
    out.push_back(line.substr(0, line.rfind(' ')));
  }
  return out;
}

TEST(ResumableUpload, SendsChunksWithTheirRanges) {
  UploadStorage storage;
  TempFolder source;
  const std::string bytes = pattern(30000000);
  write_file(source.path / "a.bin", bytes);
  run_coroutine([&] {
    std::vector<std::uint64_t> progress;
    ResumableUpload upload(storage.url("/upload/a.bin"), source.path / "a.bin", nullptr,
                           [&](std::uint64_t done, std::uint64_t) { progress.push_back(done); });
    upload.run();
    EXPECT_EQ(uploads(storage), (std::vector<std::string>{
                                    "PUT /upload/a.bin bytes */* 308",
                                    "PUT /upload/a.bin bytes 0-13107199/* 308",
                                    "PUT /upload/a.bin bytes 13107200-26214399/* 308",
                                    "PUT /upload/a.bin bytes 26214400-29999999/30000000 200",
                                }));
    EXPECT_EQ(progress.back(), bytes.size());
  });
  EXPECT_EQ(read_file(storage.folder.path / "a.bin"), bytes);
}

TEST(ResumableUpload, EachRangeSetsTheNextOffset) {
  // The storage keeps only 1000 bytes of the first chunk.
  UploadStorage storage("pass,keep:1000");
  TempFolder source;
  const std::string bytes = pattern(14000000, 2);
  write_file(source.path / "b.bin", bytes);
  run_coroutine([&] {
    ResumableUpload upload(storage.url("/upload/b.bin"), source.path / "b.bin", nullptr);
    upload.run();
    auto log = uploads(storage);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "PUT /upload/b.bin bytes 1000-13108199/* 308");
    EXPECT_EQ(log[3], "PUT /upload/b.bin bytes 13108200-13999999/14000000 200");
  });
  EXPECT_EQ(read_file(storage.folder.path / "b.bin"), bytes);
}

TEST(ResumableUpload, ACutOrARefusalContinuesFromAStatusQuery) {
  // Two refusals of the status query, then a chunk whose connection is cut.
  UploadStorage storage("503,503,pass,pass,cut");
  TempFolder source;
  const std::string bytes = pattern(27000000, 3);
  write_file(source.path / "c.bin", bytes);
  run_coroutine([&] {
    ResumableUpload upload(storage.url("/upload/c.bin"), source.path / "c.bin", nullptr);
    upload.run();
    auto log = uploads(storage);
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(log[4], "PUT /upload/c.bin bytes 13107200-26214399/* cut");
    EXPECT_EQ(log[5], "PUT /upload/c.bin bytes */* 308");
    EXPECT_EQ(log[6], "PUT /upload/c.bin bytes 13107200-26214399/* 308");
    EXPECT_EQ(upload.queries(), 4);
  });
  EXPECT_EQ(read_file(storage.folder.path / "c.bin"), bytes);
}

TEST(ResumableUpload, AGoneAddressIsAskedForAgain) {
  UploadStorage storage;
  TempFolder source;
  write_file(source.path / "d.bin", "four");
  run_coroutine([&] {
    int refreshed = 0;
    ResumableUpload upload(storage.url("/upload/a%2Fb"), source.path / "d.bin", [&] {
      ++refreshed;
      return storage.url("/upload/d.bin");
    });
    upload.run();
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(upload.address(), storage.url("/upload/d.bin"));
  });
  EXPECT_EQ(read_file(storage.folder.path / "d.bin"), "four");
}

TEST(ResumableUpload, AWholeObjectIsNotSentAgain) {
  UploadStorage storage;
  TempFolder source;
  write_file(source.path / "e.bin", "again");
  run_coroutine([&] {
    ResumableUpload first(storage.url("/upload/e.bin"), source.path / "e.bin", nullptr);
    first.run();
    ResumableUpload second(storage.url("/upload/e.bin"), source.path / "e.bin", nullptr);
    second.run();
    EXPECT_EQ(second.bytes_sent(), 0u);
    EXPECT_EQ(second.queries(), 1);
  });
}

}  // namespace
