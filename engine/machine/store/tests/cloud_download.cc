/*
 * Checks how a download picks its file name, resumes after a cut and unpacks an archive, mostly
 * against a local storage server that misbehaves by a given plan. What passes from one
 * CloudDownload to the next is the JSON record in the working folder together with the bytes
 * already on disk. In these tests prepare comes first, since it settles the destination from the
 * record or the URL, and then run fetches or unpack extracts. Calls that talk to the server
 * suspend, so they are made inside run_coroutine. Tests that need a particular earlier state write
 * the record or a partial file by hand.
 */
#include "engine/machine/store/cloud_download.hh"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "store_fixture.hh"
#include "vimo/archive/archive.hh"

namespace {

using engine::machine::CloudDownload;
using engine::machine::NameRefused;
using store_test::pattern;
using store_test::read_file;
using store_test::run_coroutine;
using store_test::TempFolder;
using store_test::UploadStorage;
using store_test::write_file;
using store_test::bfs::path;

// The query and the fragment go before the last slash is looked for: in the first row the query
// itself holds "/z". Percent escapes are decoded before the split, so "..%2F..%2Fetc%2Fpasswd" is
// read as "../../etc/passwd" and gives "passwd".
TEST(CloudDownloadName, KeepsOnlyThePlainLastComponent) {
  struct Row {
    const char* url;
    const char* name;
  } good[] = {
      {"http://h/a/b%20c.zip?x=1&y=/z", "b c.zip"},
      {"https://h/x/..%2F..%2Fetc%2Fpasswd", "passwd"},
      {"https://h/files/report.pdf#part", "report.pdf"},
  };
  for (const auto& row : good) EXPECT_EQ(engine::machine::name_from_url(row.url), row.name);
  // Names refused after decoding: empty ones, "." and "..", and those holding a backslash or a
  // control character (%0A, %7F). "..%2F" decodes to "../", which leaves nothing after its last
  // slash.
  const char* bad[] = {"http://h/",        "http://h",       "http://h/a/%2E%2E",
                       "http://h/a/.",     "http://h/a%0Ab", "http://h/a%5C..%5Cb",
                       "http://h/a/..%2F", "http://h/a%7Fb"};
  for (const char* url : bad) EXPECT_THROW(engine::machine::name_from_url(url), NameRefused) << url;
}

// The number goes before the extension and counts from 1 to the first free name: with "a.txt" and
// "a (1).txt" taken, the answer is "a (2).txt". A free name is returned unchanged.
TEST(CloudDownloadName, UniqueDestinationCountsUp) {
  TempFolder folder;
  write_file(folder.path / "a.txt", "x");
  write_file(folder.path / "a (1).txt", "x");
  // A link whose target is missing still occupies its name. A check that follows links would call
  // "b" free, and writing there would create the file the link points to.
  boost::filesystem::create_symlink(folder.path / "missing", folder.path / "b");
  EXPECT_EQ(engine::machine::unique_destination(folder.path, "a.txt"), folder.path / "a (2).txt");
  EXPECT_EQ(engine::machine::unique_destination(folder.path, "b"), folder.path / "b (1)");
  EXPECT_EQ(engine::machine::unique_destination(folder.path, "c"), folder.path / "c");
}

// The record is kept apart from the downloads folder, so a test can count what a download leaves
// there. No record exists until a test or a download writes one, and a missing record means a
// fresh start.
class CloudDownloadTest : public ::testing::Test {
 protected:
  TempFolder downloads_, working_;
  path record() const { return working_.path / "download.json"; }
};

TEST_F(CloudDownloadTest, ResumesAfterACutWithARange) {
  UploadStorage storage("half");
  const std::string bytes = pattern(3000000);
  write_file(storage.folder.path / "photo.jpg", bytes);
  run_coroutine([&] {
    CloudDownload download(storage.url("/files/photo.jpg?sig=1"), downloads_.path, boost::none,
                           record());
    std::vector<CloudDownload::Attempt> ends;
    download.on_attempt_end = [&](const CloudDownload::Attempt& a) { ends.push_back(a); };
    download.prepare();
    EXPECT_EQ(download.destination(), downloads_.path / "photo.jpg");
    download.run();
    // An ASSERT inside the lambda leaves only the lambda. It guards the indexing below, while the
    // file comparison after run_coroutine still runs.
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_FALSE(ends[0].success);
    EXPECT_TRUE(ends[1].success);
    // An attempt counts just the bytes it brought itself, so the two add up to the file's size
    // only if the second did not fetch the first half again.
    EXPECT_EQ(ends[0].bytes + ends[1].bytes, bytes.size());
    auto log = storage.log();
    ASSERT_EQ(log.size(), 2u);
    // The first answer stopped at half of 3000000 bytes, so the second request asks from offset
    // 1500000, the size of the file on disk.
    EXPECT_EQ(log[1], "GET /files/photo.jpg?sig=1 bytes=1500000- 206 pass");
  });
  EXPECT_EQ(read_file(downloads_.path / "photo.jpg"), bytes);
}

TEST_F(CloudDownloadTest, ARestartContinuesTheRecordedFile) {
  UploadStorage storage;
  const std::string bytes = pattern(100000, 2);
  write_file(storage.folder.path / "doc.pdf", bytes);
  // Another file of that name was there before the first run.
  write_file(downloads_.path / "sub" / "doc.pdf", "the user's own");
  run_coroutine([&] {
    {
      // The inner scope ends the first download before the second one starts, leaving the record
      // as the only memory of the chosen name.
      CloudDownload first(storage.url("/files/doc.pdf"), downloads_.path, std::string("sub"),
                          record());
      first.prepare();
      EXPECT_EQ(first.destination(), downloads_.path / "sub" / "doc (1).pdf");
    }
    // The first run stopped after 1000 bytes.
    write_file(downloads_.path / "sub" / "doc (1).pdf", bytes.substr(0, 1000));
    CloudDownload again(storage.url("/files/doc.pdf"), downloads_.path, std::string("sub"),
                        record());
    again.prepare();
    // Both "doc.pdf" and "doc (1).pdf" exist by now. Without the record, the search for a free
    // name would give "doc (2).pdf" and the 1000 bytes already fetched would be lost to the new
    // run.
    EXPECT_EQ(again.destination(), downloads_.path / "sub" / "doc (1).pdf");
    again.run();
    EXPECT_EQ(storage.log().back(), "GET /files/doc.pdf bytes=1000- 206 pass");
  });
  EXPECT_EQ(read_file(downloads_.path / "sub" / "doc (1).pdf"), bytes);
  EXPECT_EQ(read_file(downloads_.path / "sub" / "doc.pdf"), "the user's own");
}

TEST_F(CloudDownloadTest, AWholeAnswerRewritesAndARefusedRangeOfAWholeFileCompletes) {
  UploadStorage storage("full");
  const std::string bytes = pattern(5000, 3);
  write_file(storage.folder.path / "x.bin", bytes);
  run_coroutine([&] {
    CloudDownload download(storage.url("/files/x.bin"), downloads_.path, boost::none, record());
    download.prepare();
    // Written after prepare, because a file already there would have moved the destination to
    // another name. The other seed makes these 1000 bytes differ from the real start of the file,
    // so keeping them, or appending the whole answer to them, would show in the comparison.
    write_file(download.destination(), pattern(1000, 9));
    download.run();
    EXPECT_EQ(read_file(download.destination()), bytes);
    // Whole on disk: the storage answers 416, which completes.
    CloudDownload again(storage.url("/files/x.bin"), downloads_.path, boost::none, record());
    again.prepare();
    again.run();
    // All 5000 bytes are on disk, the last at offset 4999, so a range from 5000 cannot be
    // satisfied. The download takes this 416 as completion and leaves the file as it is.
    EXPECT_EQ(storage.log().back(), "GET /files/x.bin bytes=5000- 416 pass");
    EXPECT_FLOAT_EQ(again.progress(), 1.0f);
  });
  EXPECT_EQ(read_file(downloads_.path / "x.bin"), bytes);
}

TEST_F(CloudDownloadTest, AnErrorStatusIsRefusedAndWritesNothing) {
  UploadStorage storage("404");
  write_file(storage.folder.path / "y.bin", "data");
  run_coroutine([&] {
    CloudDownload download(storage.url("/files/y.bin"), downloads_.path, boost::none, record());
    download.prepare();
    EXPECT_THROW(download.run(), engine::machine::DownloadRefused);
  });
  // read_file gives an empty string for a missing file as well as for an empty one, so this holds
  // in both cases and fails only if bytes of the error answer were saved.
  EXPECT_EQ(read_file(downloads_.path / "y.bin"), "");
}

TEST_F(CloudDownloadTest, UnpacksBesideTheArchiveOnceAsIfTheEntriesCameOneByOne) {
  TempFolder source;
  write_file(source.path / "album" / "one.txt", "1");
  write_file(source.path / "album" / "two" / "three.txt", "3");
  write_file(source.path / "plan.pdf", "pdf");
  // Named as a file that came directly would be: no direction control.
  write_file(source.path /
                 "report\xe2\x80\xae"
                 "fdp.exe",
             "exe");
  const path archive = downloads_.path / "3 files.zip";
  // The name's literal is split after \xae because "f" and "d" are hex digits and would otherwise
  // be read as part of the escape.
  vimo::archive::archive(vimo::archive::Format::zip,
                         {source.path / "album", source.path / "plan.pdf",
                          source.path / "report\xe2\x80\xae"
                                        "fdp.exe"},
                         archive, {}, {}, false);
  // A folder of that name is the user's: it is left alone.
  write_file(downloads_.path / "album" / "mine.txt", "mine");
  // The record makes prepare adopt the archive already on disk, so unpack can be tested without a
  // server or a coroutine.
  write_file(record(), "{\"destination\":\"" + archive.string() + "\"}");
  CloudDownload download("http://h/3%20files.zip", downloads_.path, boost::none, record());
  download.prepare();
  download.unpack();
  ASSERT_TRUE(download.unpacked());
  // The result is the folder that received the entries, not one of the entries, since an archive
  // may hold several at its top level.
  EXPECT_EQ(*download.unpacked(), downloads_.path);
  EXPECT_EQ(read_file(downloads_.path / "album (1)" / "two" / "three.txt"), "3");
  EXPECT_EQ(read_file(downloads_.path / "album (1)" / "one.txt"), "1");
  EXPECT_EQ(read_file(downloads_.path / "plan.pdf"), "pdf");
  // The three bytes are U+202E, the right-to-left override, which makes a name display in a
  // misleading order. It becomes "-" as the entry is placed.
  EXPECT_EQ(read_file(downloads_.path / "report-fdp.exe"), "exe");
  EXPECT_FALSE(boost::filesystem::exists(archive));
  EXPECT_EQ(read_file(downloads_.path / "album" / "mine.txt"), "mine");
  std::size_t entries = 0;
  for (boost::filesystem::directory_iterator it(downloads_.path), end; it != end; ++it) ++entries;
  EXPECT_EQ(entries, 4u);  // album, album (1), plan.pdf, report-fdp.exe: no unpacking folder
  // Restarted: the record says it is done.
  CloudDownload again("http://h/3%20files.zip", downloads_.path, boost::none, record());
  // The archive was removed after the first unpacking, so the second call has only the record to
  // tell it that nothing is left to do.
  again.prepare();
  again.unpack();
  EXPECT_FALSE(boost::filesystem::exists(downloads_.path / "album (2)"));
}

TEST_F(CloudDownloadTest, AnUnpackingCutShortIsDoneAgain) {
  TempFolder source;
  write_file(source.path / "album" / "one.txt", "1");
  const path archive = downloads_.path / "album.zip";
  vimo::archive::archive(vimo::archive::Format::zip, {source.path / "album"}, archive, {}, {},
                         false);
  // A run stopped while the archive was coming out of it.
  write_file(downloads_.path / ".album.zip.unpacking" / "album" / "half.txt", "half");
  // With the staging folder in the record, the next run knows that its contents are unfinished. It
  // has to empty the folder before extracting again, or half.txt would be moved into place along
  // with the album.
  write_file(record(),
             "{\"destination\":\"" + archive.string() + "\",\"staging\":\".album.zip.unpacking\"}");
  CloudDownload download("http://h/album.zip", downloads_.path, boost::none, record());
  download.prepare();
  download.unpack();
  EXPECT_EQ(read_file(downloads_.path / "album" / "one.txt"), "1");
  EXPECT_FALSE(boost::filesystem::exists(downloads_.path / "album" / "half.txt"));
  EXPECT_FALSE(boost::filesystem::exists(downloads_.path / ".album.zip.unpacking"));
}

TEST_F(CloudDownloadTest, AHostileArchiveWritesNothingOutside) {
  const path archive = downloads_.path / "evil.tar";
  const std::string script =
      "import tarfile,io,sys\n"
      "t=tarfile.open(sys.argv[1],'w')\n"
      "i=tarfile.TarInfo('../outside.txt');d=b'x';i.size=1;t.addfile(i,io.BytesIO(d))\n"
      "t.close()\n";
  write_file(working_.path / "make.py", script);
  // The script must succeed, or the throw expected below could come from a missing archive instead
  // of from its entry. Python's tarfile stores the name "../outside.txt" as given.
  ASSERT_EQ(std::system(("/usr/bin/python3 " + (working_.path / "make.py").string() + " " +
                         archive.string())
                            .c_str()),
            0);
  write_file(record(), "{\"destination\":\"" + archive.string() + "\"}");
  CloudDownload download("http://h/evil.tar", downloads_.path, boost::none, record());
  download.prepare();
  EXPECT_THROW(download.unpack(), vimo::Error);
  EXPECT_FALSE(boost::filesystem::exists(downloads_.path.parent_path() / "outside.txt"));
  // A failed unpacking leaves no result set and removes its staging folder.
  EXPECT_FALSE(download.unpacked());
  EXPECT_FALSE(boost::filesystem::exists(downloads_.path / ".evil.tar.unpacking"));
}

TEST_F(CloudDownloadTest, AHostileRecordPlacementIsRefused) {
  write_file(record(), "{\"placement\":\"../../etc/x\"}");
  CloudDownload download("http://h/x", downloads_.path, std::string("sub"), record());
  // The refusal comes from prepare, before anything is fetched or unpacked.
  EXPECT_THROW(download.prepare(), vimo::Error);
  // Nor may the record name an unpacking folder elsewhere.
  write_file(record(), "{\"destination\":\"" + (downloads_.path / "x.zip").string() +
                           "\",\"staging\":\"../../etc\"}");
  // The destination in this record lies inside the downloads folder, which leaves the staging path
  // as the reason for the refusal.
  CloudDownload again("http://h/x.zip", downloads_.path, boost::none, record());
  EXPECT_THROW(again.prepare(), vimo::Error);
}

}  // namespace
