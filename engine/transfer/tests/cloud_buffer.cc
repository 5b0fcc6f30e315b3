/*
 * Checks the cloud buffer against a local object store server made afresh for each test, and skips
 * when that server is not installed. One case writes a transfer through one buffer and reads it
 * back through a second one with the same prefix. The other opens buffers over absent, escaping
 * and malformed manifests. The bodies run in a coroutine because the store calls suspend.
 */
#include "engine/transfer/cloud_buffer.hh"

#include <gtest/gtest.h>

#include "http/objectstore/errors.hh"
#include "store_server.hh"

namespace {

using engine::transfer::CloudBuffer;
using engine::transfer::DataUnavailable;
using objectstore::testing::local_credentials;
using objectstore::testing::LocalClient;
using objectstore::testing::run_coroutine;
using objectstore::testing::StoreServer;

class CloudBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StoreServer::available()) GTEST_SKIP() << "s3rver is not installed (npm ci in testing/)";
    server_ = std::make_unique<StoreServer>();
  }
  // Each call makes a new client of the same server, so a buffer opened later with the same prefix
  // finds what an earlier one stored. The buffer takes the client over.
  std::unique_ptr<objectstore::Client> client(const std::string& prefix) {
    auto c = std::make_unique<LocalClient>(server_->port(), local_credentials(prefix));
    c->retry_limit = 1;
    return c;
  }
  std::unique_ptr<StoreServer> server_;
};

crypto::Bytes key() { return crypto::Bytes(vimo::Buffer("sealed key", 10)); }

TEST_F(CloudBufferTest, RoundTripsTheManifestAndChunks) {
  run_coroutine([&] {
    const engine::transfer::FileList files = {{"a.txt", 5}, {"dir/c", 1234567}};
    std::vector<bool> retries;
    auto report = [&](const objectstore::RequestError&, bool retry) { retries.push_back(retry); };
    {
      // The writing buffer is gone before the reading one opens, so what is read back comes from
      // the store and not from shared memory.
      CloudBuffer out(client("tx-1"), "tx-1", report, 2, 1234572, files, key());
      out.put(0, 0, 5, vimo::ReadOnlyWeakBuffer("hello"));
      out.put(1, 1048576, 3, vimo::ReadOnlyWeakBuffer("abc"));
      std::vector<std::string> names;
      for (const auto& info : out.client().list_all_objects()) names.push_back(info.name);
      // The comparison depends on order: digits sort before the underscore, so the manifest comes
      // last. Offset 1048576 is padded to 20 digits.
      EXPECT_EQ(names, (std::vector<std::string>{"0_00000000000000000000", "1_00000000000001048576",
                                                 "_manifest_v1"}));
    }
    CloudBuffer in(client("tx-1"), "tx-1", report);
    EXPECT_EQ(in.count(), 2u);
    EXPECT_EQ(in.full_size(), 1234572u);
    EXPECT_EQ(in.files(), files);
    EXPECT_EQ(in.key(), key());
    EXPECT_EQ(in.get(0, 0).string(), "hello");
    EXPECT_EQ(in.read(1, 1048576, 3).buffer().string(), "abc");
    EXPECT_TRUE(retries.empty());
    EXPECT_THROW(in.get(1, 0), DataUnavailable);
    // The chunk at offset 0 lies within the file but was not put, so the store is asked; the one
    // failure is reported with no retry to follow.
    EXPECT_EQ(retries, std::vector<bool>{false});
    // File 1 has 1234567 bytes, so its last valid offset is 1234566.
    EXPECT_THROW(in.get(1, 1234567), DataUnavailable);  // past the file: not asked
    EXPECT_EQ(retries.size(), 1u);
  });
}

TEST_F(CloudBufferTest, MissingAndHostileManifests) {
  run_coroutine([&] {
    EXPECT_THROW(CloudBuffer(client("none"), "none", {}), DataUnavailable);

    // A second client on the same prefix, for looking at the stored objects and planting manifests
    // without going through a buffer.
    auto store = client("evil");
    EXPECT_THROW(CloudBuffer(client("evil"), "evil", {}, 1, 1, {{"/etc/x", 1}}, key()),
                 engine::transfer::InvalidManifest);
    // The refusal has to come before the first write, or a rejected transfer would leave objects
    // behind.
    EXPECT_TRUE(store->list_all_objects().empty());

    // "../x" of one byte, as a raw list in base64.
    const std::string list = "AQAAAAQAAAAuLi94AQAAAAAAAAA=";
    // The count and the total agree with the list, one file of one byte, so the name alone is at
    // fault.
    const std::string manifest =
        R"({"count":1,"files":")" + list + R"(","full_size":1,"key_data":"AAAAAAAAAAAAAAAA"})";
    store->put_object(crypto::BytesView(manifest), CloudBuffer::manifest_name());
    EXPECT_THROW(CloudBuffer(client("evil"), "evil", {}), engine::transfer::InvalidManifest);
    // Well-formed JSON of the wrong shape: an array here, then a count given as a string.
    store->put_object(crypto::BytesView(std::string("[1]")), CloudBuffer::manifest_name());
    EXPECT_THROW(CloudBuffer(client("evil"), "evil", {}), vimo::Error);
    store->put_object(crypto::BytesView(std::string(R"({"count":"1"})")),
                      CloudBuffer::manifest_name());
    EXPECT_THROW(CloudBuffer(client("evil"), "evil", {}), vimo::Error);
  });
}

}  // namespace
