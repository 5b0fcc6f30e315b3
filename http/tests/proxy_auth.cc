// Requests through a proxy that asks for a user name and password.
#include <memory>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "http/request/request.hh"
#include "test_server.hh"
#include "vimo/core/log/scoped_logger.hh"
#include "vimo/core/log/text_logger.hh"

using namespace http;
using http::testing::latin1;
using http::testing::pattern;
using http::testing::run_coroutine;
using nlohmann::json;

namespace {

// The one user the test proxy knows.
constexpr char user[] = "alice";
constexpr char password[] = "s3cret";
// Hosts behind the proxy: one that it guards with Basic, one with Digest.
constexpr char basic_host[] = "http://far.example";
constexpr char digest_host[] = "http://digest.example";

class ProxyAuthTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = std::make_unique<http::testing::TestServer>(); }
  static void TearDownTestSuite() { server.reset(); }

  static Configuration through_proxy(const std::string& name, const std::string& secret) {
    Configuration conf;
    conf.proxy = Proxy(Proxy::Type::http, "127.0.0.1", static_cast<std::uint16_t>(server->port()),
                       name, secret);
    return conf;
  }

  // The 407 answers the test proxy gave so far to requests that announced a
  // body: each such body went out, or was to go out, without credentials.
  static int refused_bodies() {
    Request request(server->url("/proxy-counts"), GET);
    return json::parse(request.response().string()).at("refused_bodies").get<int>();
  }

  static std::unique_ptr<http::testing::TestServer> server;
};

std::unique_ptr<http::testing::TestServer> ProxyAuthTest::server;

// Sends `body` as one request and returns the proxy's answer; a `lent` body
// is sent from the caller's bytes.
json send(const std::string& url, Method method, const std::string& body, Configuration conf,
          bool lent = false) {
  Request request(url, method, "application/octet-stream", conf);
  if (lent) {
    request.borrow_body(body.data(), body.size());
  } else if (conf.stream) {
    // In pieces, as an upload from a file goes.
    for (std::size_t at = 0; at < body.size(); at += 10000) {
      request << body.substr(at, 10000);
      request.flush();
    }
  } else {
    request << body;
  }
  request.finalize();
  EXPECT_EQ(request.status(), 200);
  return json::parse(request.response().string());
}

// A request with a body through the proxy, and the credentials the proxy
// must have seen.
struct Upload {
  const char* host;
  Method method;
  std::size_t size;
  const char* credentials;
  /// The body is the caller's, lent instead of written.
  bool lent = false;
};

}  // namespace

TEST_F(ProxyAuthTest, BodiesAreSentWholeAgainAfterTheChallenge) {
  using Row = Upload;
  // Small bodies go out before the proxy's 407 arrives; past a megabyte
  // libcurl waits for the proxy's go-ahead first.
  for (auto const& row : {
           Row{basic_host, POST, 0, "alice:s3cret", false},
           Row{basic_host, POST, 1000, "alice:s3cret", false},
           Row{basic_host, POST, 300000, "alice:s3cret", false},
           Row{basic_host, PUT, 300000, "alice:s3cret", false},
           Row{basic_host, PUT, 3000000, "alice:s3cret", false},
           Row{digest_host, POST, 300000, "digest alice", false},
           Row{digest_host, PUT, 3000000, "digest alice", false},
           Row{basic_host, PUT, 300000, "alice:s3cret", true},
           Row{digest_host, PUT, 3000000, "digest alice", true},
       }) {
    SCOPED_TRACE(std::string(row.host) + " " + std::to_string(row.method) + " " +
                 std::to_string(row.size) + (row.lent ? " lent" : ""));
    run_coroutine([&] {
      std::string const body = pattern(row.size);
      auto const answer = send(std::string(row.host) + "/sign-in", row.method, body,
                               through_proxy(user, password), row.lent);
      EXPECT_EQ(answer["credentials"], row.credentials);
      EXPECT_EQ(answer["body_size"], body.size());
      EXPECT_TRUE(latin1(answer["body"].get<std::string>()) == body);
    });
  }
}

TEST_F(ProxyAuthTest, OnceChallengedNoBodyGoesOutWithoutCredentials) {
  using Row = Upload;
  // Uploads wait for the proxy's go-ahead, small posts go out at once: both
  // met the challenge again on every request, and a proxy that closes the
  // connection after it made some of them fail ("Broken pipe").
  for (auto const& row : {
           Row{basic_host, PUT, 300000, "alice:s3cret"},
           Row{basic_host, POST, 1000, "alice:s3cret"},
           Row{digest_host, PUT, 300000, "digest alice"},
           Row{digest_host, POST, 1000, "digest alice"},
       }) {
    SCOPED_TRACE(std::string(row.host) + " " + std::to_string(row.method));
    run_coroutine([&] {
      std::string const body = pattern(row.size);
      std::string const url = std::string(row.host) + "/upload";
      Configuration const conf = through_proxy(user, password);
      // The first request meets the challenge.
      EXPECT_EQ(send(url, row.method, body, conf)["credentials"], row.credentials);
      int const before = refused_bodies();
      for (int i = 0; i < 8; ++i)
        EXPECT_EQ(send(url, row.method, body, conf)["credentials"], row.credentials);
      // Side by side, on connections of their own.
      std::vector<std::unique_ptr<Request>> requests;
      for (int i = 0; i < 8; ++i) {
        requests.push_back(std::make_unique<Request>(url, row.method, "text/plain", conf));
        *requests.back() << body;
        requests.back()->finalize();
      }
      for (auto& request : requests) {
        EXPECT_EQ(request->status(), 200);
        EXPECT_EQ(json::parse(request->response().string())["body_size"], body.size());
      }
      EXPECT_EQ(refused_bodies() - before, 0) << "bodies sent without credentials";
    });
  }
}

TEST_F(ProxyAuthTest, AProxyThatChangesItsSchemeIsAnsweredInTheNewOne) {
  // The test proxy asks for Basic for one host and Digest for the other: to
  // the client it changes its scheme with every request here.
  run_coroutine([] {
    for (int i = 0; i < 6; ++i) {
      bool const digest = i % 2 == 1;
      std::string const body = pattern(i < 3 ? 300000 : 1000);
      auto const answer = send(std::string(digest ? digest_host : basic_host) + "/sign-in",
                               i < 3 ? PUT : POST, body, through_proxy(user, password));
      EXPECT_EQ(answer["credentials"], digest ? "digest alice" : "alice:s3cret");
      EXPECT_EQ(answer["body_size"], body.size());
    }
  });
}

TEST_F(ProxyAuthTest, StreamedUploadGoesThroughOrFailsClearly) {
  struct Row {
    const char* host;
    bool sent;
  };
  // A streamed body is gone once handed over: it goes through when the
  // proxy challenges before taking it, and fails clearly when the proxy
  // takes it first (it gives no go-ahead to wait for).
  for (auto const& row :
       {Row{basic_host, true}, Row{digest_host, true}, Row{"http://no-expect.example", false}}) {
    SCOPED_TRACE(row.host);
    run_coroutine([&] {
      Configuration conf = through_proxy(user, password);
      conf.stream = true;
      std::string const body = pattern(200000);
      try {
        auto const answer = send(std::string(row.host) + "/upload", PUT, body, conf);
        EXPECT_TRUE(row.sent);
        EXPECT_EQ(answer["body_size"], body.size());
        EXPECT_TRUE(latin1(answer["body"].get<std::string>()) == body);
      } catch (const CurlError& e) {
        EXPECT_FALSE(row.sent) << e.what();
        EXPECT_NE(e.error().find("cannot be sent twice"), std::string::npos) << e.what();
      }
    });
  }
}

TEST_F(ProxyAuthTest, MissingOrWrongCredentialsEndInProxyAuthError) {
  struct Row {
    const char* host;
    Method method;
    const char* name;
    const char* secret;
    bool given;
  };
  for (auto const& row : {
           Row{basic_host, GET, "", "", false},
           Row{basic_host, POST, "", "", false},
           Row{basic_host, POST, user, "wrong", true},
           Row{basic_host, PUT, "mallory", password, true},
           Row{digest_host, POST, user, "wrong", true},
       }) {
    SCOPED_TRACE(std::string(row.host) + " " + row.name + ":" + row.secret);
    run_coroutine([&] {
      Request request(std::string(row.host) + "/sign-in", row.method, "text/plain",
                      through_proxy(row.name, row.secret));
      if (row.method != GET) request << pattern(50000);
      try {
        request.status();
        ADD_FAILURE() << "no error";
      } catch (const ProxyAuthError& e) {
        EXPECT_EQ(e.credentials_given(), row.given);
        EXPECT_NE(e.error().find(row.given ? "refused" : "asks for"), std::string::npos)
            << e.error();
        EXPECT_EQ(e.error().find(password), std::string::npos);
      }
      // The error stays for later waits.
      EXPECT_THROW(request.status(), ProxyAuthError);
    });
  }
}

TEST_F(ProxyAuthTest, ThePasswordStaysOutOfTheLog) {
  std::ostringstream text;
  {
    vimo::log::ScopedLogger const installed{std::make_unique<vimo::log::TextLogger>(
        text, "spew", vimo::log::TextLoggerOptions::ignoring_environment())};
    run_coroutine([] {
      for (auto const* host : {basic_host, digest_host})
        send(std::string(host) + "/sign-in", POST, "{}", through_proxy(user, password));
      Request refused(std::string(basic_host) + "/sign-in", GET, through_proxy(user, "wrong-one"));
      EXPECT_THROW(refused.status(), ProxyAuthError);
    });
  }
  std::string const log = text.str();
  EXPECT_NE(log.find("far.example"), std::string::npos) << "nothing was logged";
  for (auto const* secret : {password, "wrong-one", "YWxpY2U6czNjcmV0" /* alice:s3cret */})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}
