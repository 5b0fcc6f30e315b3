#include "engine/machine/store/upload_multipart.hh"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "engine/machine/store/store_access.hh"
#include "http/objectstore/errors.hh"
#include "store_fixture.hh"
#include "vimo/core/format.hh"

namespace {

using engine::machine::MultipartUpload;
using engine::machine::UploadSession;
using objectstore::testing::FaultProxy;
using objectstore::testing::local_credentials;
using objectstore::testing::LocalClient;
using objectstore::testing::StoreServer;
namespace bfs = boost::filesystem;
using store_test::pattern;
using store_test::read_file;
using store_test::run_coroutine;
using store_test::TempFolder;
using store_test::write_file;

constexpr std::uint64_t MiB = 1024 * 1024;

class MultipartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StoreServer::available()) GTEST_SKIP() << "s3rver is not installed (npm ci in testing/)";
    server_ = std::make_unique<StoreServer>();
  }
  /// A client through a fault proxy with `plan` (the proxy also keeps the
  /// part listing s3rver lacks); requests are not retried.
  std::unique_ptr<LocalClient> client(const std::string& plan, const std::string& prefix) {
    proxy_ = std::make_unique<FaultProxy>(server_->port(), plan);
    auto c = std::make_unique<LocalClient>(proxy_->port(), local_credentials(prefix));
    c->retry_limit = 1;
    return c;
  }
  std::string stored(const std::string& prefix, const std::string& name) {
    LocalClient direct(server_->port(), local_credentials(prefix));
    return direct.get_object(name).string();
  }
  std::unique_ptr<StoreServer> server_;
  std::unique_ptr<FaultProxy> proxy_;
  TempFolder folder_;
  boost::optional<std::string> session_;
  std::vector<boost::optional<std::string>> saves_;
  MultipartUpload::SaveSession save() {
    return [this](const boost::optional<std::string>& s) {
      session_ = s;
      saves_.push_back(s);
    };
  }
};

TEST(MultipartPlan, PartSizesAndContentTypes) {
  using engine::machine::part_size_for;
  EXPECT_EQ(part_size_for(12 * MiB, 0), 5 * MiB);
  EXPECT_EQ(part_size_for(100000000000ull, 0), 10526315u);
  EXPECT_EQ(part_size_for(12 * MiB, 4 * MiB), 5 * MiB);
  EXPECT_EQ(part_size_for(12 * MiB, 8 * MiB), 8 * MiB);
  EXPECT_EQ(engine::machine::content_type_for("a.jpg"), "image/jpeg");
  EXPECT_EQ(engine::machine::content_type_for("a.JPG"), "application/octet-stream");
  EXPECT_EQ(engine::machine::content_type_for("noext"), "application/octet-stream");
  UploadSession s{"id-1", 5 * MiB, "a:1:2"};
  auto back = UploadSession::parse(s.text());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->upload_id, "id-1");
  EXPECT_EQ(back->part_size, 5 * MiB);
  EXPECT_EQ(back->identity, "a:1:2");
  for (const char* text : {"plain-old-id", "{}",
                           "{\"upload_id\":\"\",\"part_size\":1,"
                           "\"identity\":\"x\"}"})
    EXPECT_FALSE(UploadSession::parse(text)) << text;
}

TEST_F(MultipartTest, UploadsInPartsAndClearsTheSession) {
  const std::string bytes = pattern(12 * MiB + 17);
  write_file(folder_.path / "big.bin", bytes);
  run_coroutine([&] {
    auto c = client("", "up-1");
    MultipartUpload upload(*c, folder_.path / "big.bin", boost::none, save(), 0, 0);
    EXPECT_EQ(upload.part_count(), 3);
    upload.run();
    EXPECT_EQ(upload.bytes(), bytes.size());
    EXPECT_FLOAT_EQ(upload.progress(), 1.0f);
    EXPECT_EQ(stored("up-1", "big.bin"), bytes);
  });
  ASSERT_EQ(saves_.size(), 2u);
  EXPECT_TRUE(saves_[0] && UploadSession::parse(*saves_[0]));
  EXPECT_FALSE(saves_[1]);
}

TEST_F(MultipartTest, EmptyFileIsOneEmptyObject) {
  write_file(folder_.path / "empty.txt", "");
  run_coroutine([&] {
    auto c = client("", "up-2");
    MultipartUpload upload(*c, folder_.path / "empty.txt", boost::none, save(), 0, 4);
    upload.run();
    EXPECT_EQ(stored("up-2", "empty.txt"), "");
  });
  EXPECT_FALSE(session_);
}

TEST_F(MultipartTest, ACutUploadResumesWithTheListedParts) {
  const std::string bytes = pattern(11 * MiB, 2);
  write_file(folder_.path / "cut.bin", bytes);
  run_coroutine([&] {
    // Initiation and part 1 pass, part 2 fails and is not retried.
    auto c = client("pass,pass,500", "up-3");
    {
      MultipartUpload first(*c, folder_.path / "cut.bin", boost::none, save(), 0, 1);
      EXPECT_THROW(first.run(), objectstore::RequestError);
    }
    ASSERT_TRUE(session_);
    MultipartUpload second(*c, folder_.path / "cut.bin", session_, save(), 0, 3);
    second.run();
    EXPECT_EQ(second.parts_listed(), 1u);
    EXPECT_EQ(second.bytes(), bytes.size() - 5 * MiB);
    EXPECT_EQ(stored("up-3", "cut.bin"), bytes);
  });
  EXPECT_FALSE(session_);
}

TEST_F(MultipartTest, AForgottenOrForeignSessionStartsAfresh) {
  const std::string bytes = pattern(6 * MiB, 3);
  write_file(folder_.path / "f.bin", bytes);
  run_coroutine([&] {
    auto c = client("", "up-4");
    // A session the store does not know, for this very file.
    const std::string unknown =
        UploadSession{"no-such-upload", 5 * MiB,
                      vimo::format_string(
                          "f.bin:%s:%s", bytes.size(),
                          static_cast<std::int64_t>(bfs::last_write_time(folder_.path / "f.bin")))}
            .text();
    MultipartUpload forgotten(*c, folder_.path / "f.bin", unknown, save(), 0, 2);
    forgotten.run();
    EXPECT_EQ(forgotten.parts_listed(), 0u);
    EXPECT_EQ(stored("up-4", "f.bin"), bytes);
    // A session of another file (other identity) is not listed at all.
    const std::string foreign = UploadSession{"other", 5 * MiB, "other.bin:1:2"}.text();
    MultipartUpload again(*c, folder_.path / "f.bin", foreign, save(), 0, 2);
    again.run();
    EXPECT_EQ(again.parts_listed(), 0u);
    EXPECT_EQ(again.bytes(), bytes.size());
  });
}

TEST_F(MultipartTest, AShortReadIsAChangedFile) {
  write_file(folder_.path / "shrinks.bin", pattern(11 * MiB, 4));
  run_coroutine([&] {
    auto c = client("", "up-5");
    MultipartUpload upload(*c, folder_.path / "shrinks.bin", boost::none, save(), 0, 1);
    bfs::resize_file(folder_.path / "shrinks.bin", 7 * MiB);
    EXPECT_THROW(upload.run(), engine::machine::FileChanged);
    // Nothing was completed: no object of that name.
    LocalClient direct(server_->port(), local_credentials("up-5"));
    direct.retry_limit = 1;
    EXPECT_THROW(direct.get_object("shrinks.bin"), objectstore::RequestError);
  });
  EXPECT_TRUE(session_);
}

TEST_F(MultipartTest, ExpiredCredentialsAreRefreshedFromTheService) {
  const std::string bytes = pattern(1000, 5);
  write_file(folder_.path / "small.txt", bytes);
  run_coroutine([&] {
    // The proxy takes only the second grant's token, once.
    proxy_ = std::make_unique<FaultProxy>(server_->port(), "token=t2");
    std::vector<bool> asked;
    engine::machine::StoreClient c([&](bool keep) {
      asked.push_back(keep);
      auto l = std::make_unique<server::RequestLocation>();
      l->url = "http://127.0.0.1:" + std::to_string(proxy_->port()) + "/" + StoreServer::bucket +
               "/up-6";
      l->authorization = "S3RVER:S3RVER";
      l->token = asked.size() == 1 ? "t1" : "t2";
      l->method = "us-east-1";
      l->valid_until = objectstore::utc_now() + boost::posix_time::hours(1);
      l->valid_from = objectstore::utc_now();
      return std::unique_ptr<server::TransferLocation>(std::move(l));
    });
    MultipartUpload upload(c, folder_.path / "small.txt", boost::none, save(), 0, 1);
    upload.run();
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    EXPECT_EQ(stored("up-6", "small.txt"), bytes);
  });
}

// A process uploading is killed with SIGKILL after its first part; started
// again with the session it saved, it sends only what the store lacks.
TEST_F(MultipartTest, AKilledUploadResumesAfterARestart) {
  const std::string bytes = pattern(16 * MiB, 6);
  const bfs::path file = folder_.path / "killed.bin", session = folder_.path / "session.json";
  write_file(file, bytes);
  proxy_ = std::make_unique<FaultProxy>(server_->port(), "");
  const std::vector<std::string> argv{STORE_UPLOAD_PROBE, std::to_string(proxy_->port()), "up-7",
                                      file.string(), session.string()};
  {
    auto first_argv = argv;
    first_argv.push_back("stop-after-a-part");
    store_test::Probe first(first_argv);
    const std::string seen = first.wait_for("part");
    ASSERT_NE(seen.find("part"), std::string::npos) << seen;
    first.kill_hard();
  }
  ASSERT_TRUE(bfs::exists(session));
  std::string out;
  {
    store_test::Probe second(argv);
    out = second.finish();
  }
  EXPECT_NE(out.find("done"), std::string::npos) << out;
  EXPECT_EQ(out.find("listed 0"), std::string::npos) << out;
  run_coroutine([&] { EXPECT_EQ(stored("up-7", "killed.bin"), bytes); });
}

}  // namespace
