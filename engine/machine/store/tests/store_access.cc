/*
 * Checks how a grant from the service becomes access to an object store, and how asking for one is
 * retried. A location is split into endpoint, bucket, key prefix and credentials, or refused with
 * StoreAccessError. The endpoint may then be replaced by a setting, under the same rule for plain
 * http. The retry tests count the calls made to a fake service, which shows which failures are
 * asked about again and which end the attempt.
 */
#include "engine/machine/store/store_access.hh"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "sched/tests/helpers.hh"
#include "server/errors.hh"
#include "vimo/http/status_error.hh"
#include "vimo/json/error.hh"

namespace {

using engine::machine::StoreAccessError;

// `keys` is the key id and the secret joined by a colon, as the authorization field carries them.
server::RequestLocation location(const std::string& url, const std::string& keys) {
  server::RequestLocation l;
  l.url = url;
  l.authorization = keys;
  l.token = "session";
  l.method = "us-east-1";
  l.valid_until = boost::posix_time::time_from_string("2030-01-01 00:00:00");
  l.valid_from = boost::posix_time::time_from_string("2026-01-01 00:00:00");
  return l;
}

// The first path segment is the bucket and stays in the endpoint, while the rest becomes the key
// prefix without its trailing slash. So "/bucket/users/u1/" gives an endpoint ending in "/bucket"
// and the prefix "users/u1", and a path of one segment gives an empty prefix.
TEST(StoreAccess, ReadsTheGrantOfALocation) {
  struct Row {
    const char* url;
    const char* endpoint;
    const char* bucket;
    const char* prefix;
  } rows[] = {
      {"http://127.0.0.1:9000/bucket/users/u1/", "http://127.0.0.1:9000/bucket", "bucket",
       "users/u1"},
      {"https://store.example/b", "https://store.example/b", "b", ""},
      {"http://localhost:1/b/p/q", "http://localhost:1/b", "b", "p/q"},
  };
  for (const auto& row : rows) {
    auto access = engine::machine::store_access(location(row.url, "AK:SECRET"));
    EXPECT_EQ(access.endpoint.url(), row.endpoint) << row.url;
    EXPECT_EQ(access.credentials.bucket, row.bucket);
    EXPECT_EQ(access.credentials.key_prefix, row.prefix);
    EXPECT_EQ(access.credentials.access_key_id, "AK");
    EXPECT_EQ(access.credentials.secret_key, "SECRET");
    EXPECT_EQ(access.credentials.session_token, "session");
    EXPECT_EQ(access.credentials.region, "us-east-1");
  }
}

TEST(StoreAccess, RefusesUnusableGrants) {
  // In order: plain http to a host that is not loopback, an unsupported scheme, no bucket, no
  // scheme, and no host.
  const char* urls[] = {"http://store.example/b", "ftp://127.0.0.1/b", "http://127.0.0.1/",
                        "127.0.0.1/b", "https:///b"};
  for (const char* url : urls)
    EXPECT_THROW(engine::machine::store_access(location(url, "AK:S")), StoreAccessError) << url;
  // Both sides of the colon must be there and non-empty.
  for (const char* keys : {"", "AK", ":S", "AK:"})
    EXPECT_THROW(engine::machine::store_access(location("https://h/b", keys)), StoreAccessError)
        << keys;
  server::SimpleLocation simple;
  simple.address = "https://h/upload";
  // The two kinds of location do not stand in for each other: store_access needs a RequestLocation
  // and upload_address a SimpleLocation. The wrong kind, a null pointer or an empty address is
  // refused.
  EXPECT_THROW(engine::machine::store_access(&simple), StoreAccessError);
  EXPECT_THROW(engine::machine::store_access(nullptr), StoreAccessError);
  EXPECT_EQ(engine::machine::upload_address(&simple), "https://h/upload");
  auto request = location("https://h/b", "A:B");
  EXPECT_THROW(engine::machine::upload_address(&request), StoreAccessError);
  simple.address.clear();
  EXPECT_THROW(engine::machine::upload_address(&simple), StoreAccessError);
}

TEST(StoreAccess, RetryPauseGrowsToItsCap) {
  using engine::machine::retry_pause;
  EXPECT_EQ(retry_pause(1), std::chrono::milliseconds(150));
  EXPECT_LT(retry_pause(2), retry_pause(3));
  EXPECT_EQ(retry_pause(40), std::chrono::milliseconds(20000));
  // A large count must stay at the cap. A pause that kept doubling would overflow long before the
  // thousandth attempt.
  EXPECT_EQ(retry_pause(1000), std::chrono::milliseconds(20000));
}

// The stored copy's access is asked of the service again, after pauses that
// double, while its failures may pass (a service answering garbage, or
// none, recovers); a refusal or a transaction that is gone ends it at once.
TEST(StoreAccess, IsAskedAgainWhileTheFailureMayPass) {
  // `again` tells whether the same question may later get a different answer. A 503 may pass but a
  // 403 will not, although both arrive as a StatusError, so the status code decides.
  const struct {
    const char* what;
    std::function<void()> fail;
    bool again;
  } cases[] = {
      {"no answer", [] { throw server::TransportError("http://s/u", "timed out"); }, true},
      {"a malformed answer", [] { throw vimo::json::ParseError("unexpected '<'"); }, true},
      {"a fault of the service", [] { throw vimo::http::StatusError(503, "status 503"); }, true},
      {"an unusable grant", [] { throw StoreAccessError("no storage"); }, false},
      {"a refusal", [] { throw vimo::http::StatusError(403, "status 403"); }, false},
      {"a transaction that is gone", [] { throw server::UpdateGoneError(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The pauses between attempts suspend, so the source has to be called from a coroutine.
    sched::testing::run_coroutine([&] {
      int asked = 0;
      const auto source = engine::machine::retried_location(
          [&](bool) -> std::unique_ptr<server::TransferLocation> {
            // The first three calls fail and the fourth answers, which makes asked 4 when the
            // failure is retried. Otherwise the first exception comes straight out and asked stays
            // at 1.
            if (asked++ < 3) c.fail();
            return std::make_unique<server::RequestLocation>(
                location("http://127.0.0.1:9/bucket", "key:secret"));
          },
          std::chrono::milliseconds(1), std::chrono::milliseconds(2));
      if (c.again) {
        EXPECT_NE(source(true), nullptr);
        EXPECT_EQ(asked, 4);
      } else {
        EXPECT_ANY_THROW(source(true));
        EXPECT_EQ(asked, 1);
      }
    });
  }
}

// The endpoint setting stands for the one a grant names: its scheme and
// host, its path or else the grant's; plain http only to loopback.
TEST(StoreAccess, TheEndpointSettingStandsForTheGrantedOne) {
  const objectstore::Endpoint granted{"https://", "store.example.org", "/bucket"};
  const struct {
    const char* setting;
    const char* url;  // empty: refused
  } cases[] = {
      {"", "https://store.example.org/bucket"},
      {"https://mirror.example.net", "https://mirror.example.net/bucket"},
      {"https://mirror.example.net:8443/other/", "https://mirror.example.net:8443/other"},
      {"http://127.0.0.1:9000", "http://127.0.0.1:9000/bucket"},
      {"http://mirror.example.net", ""},
      {"ftp://mirror.example.net", ""},
      {"mirror.example.net", ""},
      {"https://", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    if (*c.url) {
      EXPECT_EQ(engine::machine::overridden_endpoint(granted, c.setting).url(), c.url);
    } else {
      EXPECT_THROW(engine::machine::overridden_endpoint(granted, c.setting), StoreAccessError);
    }
  }
}

}  // namespace
