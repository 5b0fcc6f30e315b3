/*
 * Runs the object store client against a local s3rver, in places through a proxy that follows a
 * written plan of faults. The calls are made inside run_coroutine, and the tests look at the
 * results, at the attempt number and inner cause of a RequestError, and at the reports made to
 * on_error. They follow objects through storing, listing, multipart upload and deletion, then the
 * retry limits, the renewal of credentials and damaged answers. Tests that need no server are
 * plain TESTs, so they also run where s3rver is not installed.
 */
#include "http/objectstore/client.hh"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>

#include "http/errors.hh"
#include "http/objectstore/limits.hh"
#include "http/objectstore/signer.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/sync/scope.hh"
#include "store_server.hh"

namespace objectstore {
namespace {

using testing::FaultProxy;
using testing::local_credentials;
using testing::LocalClient;
using testing::run_coroutine;
using testing::StoreServer;

// Each test gets a server of its own, so objects do not carry over between tests. A skip in SetUp
// keeps the test body from running, which is why port() can use server_ without a check.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StoreServer::available()) GTEST_SKIP() << "s3rver is not installed (npm ci in testing/)";
    server_ = std::make_unique<StoreServer>();
  }
  int port() const { return server_->port(); }

  std::unique_ptr<StoreServer> server_;
};

std::string text(const vimo::Buffer& buffer) { return buffer.string(); }

// The inner exception of a given request error, as its class.
template <class E>
const E* cause(const RequestError& e) {
  // Gives null if the inner exception is of another class or absent, so a test for non-null is a
  // test of the class. The pointer owns nothing and must not outlive the error.
  return dynamic_cast<const E*>(e.inner().get());
}

TEST_F(StoreTest, PutGetRangeDelete) {
  run_coroutine([&] {
    LocalClient store(port(), local_credentials("tx-1"));
    const std::string data = "0123456789abcdefghij";
    // The space and the plus in the name mean different things in URLs when left unencoded. Both
    // must come back unchanged from the listing below.
    auto etag = store.put_object(crypto::BytesView(data), "a b+c");
    EXPECT_EQ(etag, "\"" + hex_md5(crypto::BytesView(data)) + "\"");
    EXPECT_EQ(text(store.get_object("a b+c")), data);
    // Offset 10 and length 5 cover bytes 10 to 14.
    EXPECT_EQ(text(store.get_object_range("a b+c", 10, 5)), "abcde");
    // The range runs past the end of the 20 bytes, and what is left from offset 15 comes back
    // instead of an error.
    EXPECT_EQ(text(store.get_object_range("a b+c", 15, 100)), "fghij");
    auto names = store.list_all_objects();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].name, "a b+c");
    EXPECT_EQ(names[0].size, data.size());
    store.delete_object("a b+c");
    try {
      store.get_object("a b+c");
      ADD_FAILURE() << "a deleted object was read";
    } catch (const RequestError& e) {
      EXPECT_NE(cause<NotFound>(e), nullptr) << e.what();
      // A missing object is a final answer, so the first attempt is also the last.
      EXPECT_EQ(e.attempt(), 1);
    }
  });
}

TEST_F(StoreTest, EmptyObjectAndReducedRedundancy) {
  run_coroutine([&] {
    LocalClient store(port(), local_credentials("tx-2"));
    // A default view has no bytes. The object must still exist afterwards and read back as empty,
    // not as missing.
    store.put_object(crypto::BytesView(), "empty", {}, false);
    EXPECT_EQ(store.get_object("empty").size(), 0u);
  });
}

TEST_F(StoreTest, ListingPagesAndPrefixDeletion) {
  run_coroutine([&] {
    // An object under another prefix. It must stay out of the other client's listing and survive
    // its delete_prefix().
    LocalClient other(port(), local_credentials("other"));
    other.put_object(crypto::BytesView(std::string("x")), "keep");
    LocalClient store(port(), local_credentials("tx-3"));
    // One more than a page, so the listing continues after its marker.
    std::set<std::string> expected;
    for (int i = 0; i < 1001; ++i) {
      auto name = vimo::format_string("chunk-%04d", i);
      store.put_object(crypto::BytesView(name), name);
      expected.insert(name);
    }
    // With an empty marker this is the first page alone, which stops at 1000 of the 1001 names.
    // list_all_objects() has to go on from there.
    auto first = store.list_objects("");
    EXPECT_EQ(first.size(), 1000u);
    auto all = store.list_all_objects();
    std::set<std::string> listed;
    for (const auto& info : all) listed.insert(info.name);
    // The count is checked besides the set, since a set would hide a name listed twice at the page
    // boundary.
    EXPECT_EQ(all.size(), 1001u);
    EXPECT_EQ(listed, expected);
    store.delete_prefix();
    EXPECT_TRUE(store.list_all_objects().empty());
    EXPECT_EQ(other.list_all_objects().size(), 1u);
  });
}

TEST_F(StoreTest, MultipartUploadListCompleteAndAbort) {
  // The proxy keeps the part listing that s3rver lacks, two parts a page.
  FaultProxy proxy(port(), "", 2);
  run_coroutine([&] {
    LocalClient store(proxy.port(), local_credentials("tx-4"));
    // The store accepts parts below the minimum size only as the last one, so the three full parts
    // are exactly that size and the short tail goes last.
    std::string big(limits::part_size_min, 'p');
    std::string tail(1000, 't');
    auto id = store.initiate_multipart_upload("big", "application/x-chunk");
    ASSERT_FALSE(id.empty());
    std::vector<std::pair<std::int32_t, std::string>> sent;
    // Indexes start at 0. Each is kept with the ETag its upload returned, because completing the
    // upload needs both.
    for (int i = 0; i < 3; ++i) sent.emplace_back(i, store.upload_part("big", id, big, i));
    sent.emplace_back(3, store.upload_part("big", id, crypto::BytesView(tail), 3));
    auto parts = store.list_parts("big", id);
    // Three full parts over two pages; the small last one is not kept.
    ASSERT_EQ(parts.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(parts[i].index, i);
      EXPECT_EQ(parts[i].etag, sent[i].second);
    }
    store.complete_multipart_upload("big", id, sent);
    auto whole = store.get_object("big");
    EXPECT_EQ(whole.size(), 3 * big.size() + tail.size());
    // Starts two bytes before the end of the third part and takes four, so the answer spans the
    // join: two bytes of the full part, then two of the tail.
    EXPECT_EQ(text(store.get_object_range("big", 3 * big.size() - 2, 4)), "pptt");

    auto dropped = store.initiate_multipart_upload("dropped", "application/x-chunk");
    store.upload_part("dropped", dropped, crypto::BytesView(tail), 0);
    store.abort_multipart_upload("dropped", dropped);
    try {
      // Aborting must remove the upload itself, so its id is no longer found even though a part
      // had been stored.
      store.list_parts("dropped", dropped);
      ADD_FAILURE() << "an aborted upload was listed";
    } catch (const RequestError& e) {
      EXPECT_NE(cause<NotFound>(e), nullptr) << e.what();
    }
  });
}

TEST_F(StoreTest, RetriesServerErrorsAndCutConnections) {
  // The plan is used up one entry to a request: three different failures, then an entry that lets
  // the fourth attempt through.
  FaultProxy proxy(port(), "500,cut,503:SlowDown,pass");
  run_coroutine([&] {
    LocalClient store(proxy.port(), local_credentials("tx-5"));
    std::vector<std::pair<int, bool>> reports;
    store.on_error = [&](const RequestError& e, bool will_retry) {
      reports.emplace_back(e.attempt(), will_retry);
    };
    store.put_object(crypto::BytesView(std::string("survives")), "x");
    // One report for each failure, numbered from 1, and none for the attempt that succeeded.
    EXPECT_EQ(reports, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {3, true}}));
    EXPECT_EQ(text(store.get_object("x")), "survives");
  });
}

TEST_F(StoreTest, GivesUpAtTheRetryLimit) {
  // One failure more than the limit of three used below, so a client that tried again too often
  // would still meet an error and show a wrong attempt number.
  FaultProxy proxy(port(), "500,500,500,500");
  run_coroutine([&] {
    LocalClient store(proxy.port(), local_credentials("tx-6"));
    store.retry_limit = 3;
    std::vector<bool> reports;
    store.on_error = [&](const RequestError&, bool will_retry) { reports.push_back(will_retry); };
    try {
      store.put_object(crypto::BytesView(std::string("lost")), "x");
      ADD_FAILURE() << "the request went through";
    } catch (const RequestError& e) {
      EXPECT_EQ(e.attempt(), 3);
      EXPECT_NE(cause<ServerError>(e), nullptr);
    }
    // The last failure is reported too, with false to say that no retry follows.
    EXPECT_EQ(reports, (std::vector<bool>{true, true, false}));
  });
}

TEST(Store, RefusedConnectionsAreGivenUpAtTheLimit) {
  // A port that was just free: nothing listens there.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind picks a free one. getsockname then tells which, and closing
  // the socket frees it again.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);
  run_coroutine([&] {
    LocalClient store(ntohs(address.sin_port), local_credentials("tx"));
    store.retry_limit = 3;
    int reports = 0;
    store.on_error = [&](const RequestError&, bool) { ++reports; };
    try {
      store.delete_object("x");
      ADD_FAILURE() << "a refused connection succeeded";
    } catch (const RequestError& e) {
      EXPECT_EQ(e.attempt(), 3);
      // No HTTP answer ever came, so the cause is the transport's error and not one made from a
      // status.
      EXPECT_NE(cause<http::CurlError>(e), nullptr);
    }
    EXPECT_EQ(reports, 3);
  });
}

TEST(Store, ATerminatedUploadEndsOnlyAfterTheDigestOfItsBytes) {
  // Large enough that its digest runs on the pool, for long enough to be
  // seen running; the bytes are the caller's, freed once the upload ends.
  auto bytes = std::make_unique<std::string>(64 * 1024 * 1024, 'x');
  run_coroutine([&] {
    sched::Scheduler& scheduler = sched::scheduler();
    // Nothing listens on port 1: the upload is not meant to get that far.
    LocalClient store(1, local_credentials("tx"));
    store.retry_limit = 1;
    sched::Scope scope;
    sched::Thread* upload = scope.run_background("upload", [&] {
      try {
        store.put_object(crypto::BytesView(*bytes), "large");
      } catch (const RequestError&) {
      }
    });
    // More threads in the pool than idle ones means that a job is running.
    auto busy = [&] { return scheduler.background_pool_size() > scheduler.idle_pool_threads; };
    while (!busy()) {
      // The whole digest passed between two looks (a very loaded machine):
      // there was nothing to terminate it in.
      if (upload->done()) GTEST_SKIP() << "the digest ended before it was seen running";
      // Gives way on each round so that the upload can get on while this coroutine waits for it.
      sched::yield();
    }
    // Must not return while the digest job still reads the bytes. The job works on the caller's
    // memory without a copy, so ending the upload early would leave it reading what the reset
    // below has freed.
    scheduler.terminate_thread(*upload, false);
    EXPECT_FALSE(busy()) << "the upload ended while its digest job still read its bytes";
    bytes.reset();
  });
}

TEST_F(StoreTest, ExpiredTokenRefreshesTheCredentials) {
  FaultProxy proxy(port(), "token=fresh");
  run_coroutine([&] {
    std::vector<bool> calls;
    // The source is told whether this is the first grant. The first call hands out the token the
    // proxy refuses, the second the one it accepts.
    LocalClient store(proxy.port(), [&](bool first) {
      calls.push_back(first);
      return local_credentials("tx-7", first ? "stale" : "fresh");
    });
    int reports = 0;
    store.on_error = [&](const RequestError& e, bool will_retry) {
      ++reports;
      // Renewing credentials does not use up an attempt, so the count still stands at 0.
      EXPECT_EQ(e.attempt(), 0);
      EXPECT_TRUE(will_retry);
      EXPECT_NE(cause<CredentialsError>(e), nullptr);
    };
    store.put_object(crypto::BytesView(std::string("y")), "y");
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(store.credentials.session_token, "fresh");
  });
}

TEST_F(StoreTest, SkewedClockIsRefusedByTheStoreAndRefreshed) {
  run_coroutine([&] {
    int calls = 0;
    // The first grant claims a server clock an hour ahead of ours, so the
    // requests carry a time the store refuses.
    LocalClient store(
        port(), [&](bool) { return local_credentials("tx-8", "t", calls++ == 0 ? 3600 : 0); });
    store.put_object(crypto::BytesView(std::string("z")), "z");
    // One call for the first grant and one after the refusal, which hands out an unshifted clock.
    EXPECT_EQ(calls, 2);
  });
}

TEST_F(StoreTest, ExpiredTokenWithoutASourceIsGivenUpAtOnce) {
  FaultProxy proxy(port(), "400:ExpiredToken");
  run_coroutine([&] {
    // Fixed credentials instead of a callable: there is nowhere to get new ones, so the first
    // refusal is final.
    LocalClient store(proxy.port(), local_credentials("tx-9"));
    try {
      store.delete_object("x");
      ADD_FAILURE();
    } catch (const RequestError& e) {
      EXPECT_EQ(e.attempt(), 0);
      EXPECT_NE(cause<CredentialsError>(e), nullptr);
    }
  });
}

TEST_F(StoreTest, RefreshesThatKeepFailingAreBounded) {
  std::string plan;
  // Runs to the limit inclusive, one refusal more than there are refreshes. Were the limit 3,
  // there would be four refusals: three answered by a refresh, the fourth given up.
  for (int i = 0; i <= limits::refreshes_max; ++i) plan += "400:ExpiredToken,";
  FaultProxy proxy(port(), plan);
  run_coroutine([&] {
    int calls = 0;
    LocalClient store(proxy.port(), [&](bool) {
      ++calls;
      return local_credentials("tx-10");
    });
    EXPECT_THROW(store.delete_object("x"), RequestError);
    // The 1 is the grant fetched at the start, before anything was refused.
    EXPECT_EQ(calls, 1 + limits::refreshes_max);
  });
}

TEST_F(StoreTest, DamagedPayloadCodeIsRetriedAtOnceFiveTimesInAll) {
  const std::string code = "400:XAmzContentSHA256Mismatch,";
  {
    // Four refusals and then the plan is used up, so the fifth attempt reaches the store.
    FaultProxy proxy(port(), code + code + code + code);
    run_coroutine([&] {
      LocalClient store(proxy.port(), local_credentials("tx-11"));
      store.put_object(crypto::BytesView(std::string("fifth time")), "x");
    });
  }
  // One refusal more than above takes the fifth attempt as well, and no sixth is made.
  FaultProxy proxy(port(), code + code + code + code + code);
  run_coroutine([&] {
    LocalClient store(proxy.port(), local_credentials("tx-11"));
    try {
      store.put_object(crypto::BytesView(std::string("never")), "x");
      ADD_FAILURE();
    } catch (const RequestError& e) {
      EXPECT_EQ(e.attempt(), 5);
    }
  });
}

TEST_F(StoreTest, DamagedDownloadIsAnIntegrityError) {
  // The first entry lets the upload through untouched, so the damage is met only when the object
  // is read back.
  FaultProxy proxy(port(), "pass,flip");
  run_coroutine([&] {
    LocalClient store(proxy.port(), local_credentials("tx-12"));
    store.put_object(crypto::BytesView(std::string("precious")), "x");
    EXPECT_THROW(store.get_object("x"), IntegrityError);
  });
}

TEST_F(StoreTest, UnreadableErrorAnswerIsNotRetried) {
  FaultProxy proxy(port(), "403:<broken");
  run_coroutine([&] {
    LocalClient store(proxy.port(), local_credentials("tx-13"));
    int reports = 0;
    store.on_error = [&](const RequestError&, bool) { ++reports; };
    // The error comes out as it is, not wrapped in a RequestError, and on_error hears nothing of
    // it.
    EXPECT_THROW(store.delete_object("x"), AnswerError);
    EXPECT_EQ(reports, 0);
  });
}

TEST(Store, RetryDelayGrowsToItsCap) {
  EXPECT_EQ(retry_delay(0), sched::duration_milliseconds(100));
  EXPECT_EQ(retry_delay(1), sched::duration_milliseconds(100));
  EXPECT_EQ(retry_delay(2), sched::duration_milliseconds(200));
  // Doubling from 100 would give 12800 here. The cap holds it at 2500, and later attempts wait no
  // longer.
  EXPECT_EQ(retry_delay(8), sched::duration_milliseconds(2500));
  EXPECT_EQ(retry_delay(9), retry_delay(8));
}

}  // namespace
}  // namespace objectstore
