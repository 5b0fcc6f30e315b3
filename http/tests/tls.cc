// HTTPS against the local server with certificates made by the test.
#include "http/request/request.hh"

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "test_server.hh"

using namespace http;
using http::testing::run_coroutine;

namespace {

// The certificates and both servers are made once and shared by the tests of the suite, so a test
// must not stop a server or alter the files.
class TlsTest : public ::testing::Test {
 protected:
  // The order matters: the directory must exist before openssl writes into it, and the certificate
  // files before the servers are given their paths.
  static void SetUpTestSuite() {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir_template[] = "/tmp/http_tls_XXXXXX";
    dir = ::mkdtemp(dir_template);
    // One certificate naming the loopback address, one naming another host.
    make_certificate("good", "subjectAltName=IP:127.0.0.1,DNS:localhost");
    make_certificate("other", "subjectAltName=DNS:other.example");
    good = std::make_unique<http::testing::TestServer>(dir + "/good.pem", dir + "/good.key");
    other = std::make_unique<http::testing::TestServer>(dir + "/other.pem", dir + "/other.key");
  }

  static void TearDownTestSuite() {
    // Resetting a pointer runs the TestServer destructor, which ends the child and waits for it,
    // so both servers are gone before their files are removed.
    good.reset();
    other.reset();
    std::system(("rm -rf " + dir).c_str());
  }

  // Writes a self-signed certificate and its key as name.pem and name.key in dir. The key is left
  // unencrypted, so no passphrase is asked for. Both arguments go into a shell command unquoted
  // and must hold no spaces or shell characters.
  static void make_certificate(const std::string& name, const std::string& names) {
    std::string const command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=" + name + " -addext " +
        names + " -keyout " + dir + "/" + name + ".key -out " + dir + "/" + name +
        ".pem 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // A self-signed certificate is its own issuer, so its file can serve as the CA file:
  // trusting("good") accepts the good server and not the other one.
  static Configuration trusting(const std::string& name) {
    Configuration conf(std::chrono::seconds(20));
    conf.ca_file = dir + "/" + name + ".pem";
    return conf;
  }

  static std::string dir;
  static std::unique_ptr<http::testing::TestServer> good;
  static std::unique_ptr<http::testing::TestServer> other;
};

std::string TlsTest::dir;
std::unique_ptr<http::testing::TestServer> TlsTest::good;
std::unique_ptr<http::testing::TestServer> TlsTest::other;

}  // namespace

TEST_F(TlsTest, TrustedCertificateServes) {
  run_coroutine([] {
    Request request(good->url("/bytes/70000", true), GET, trusting("good"));
    EXPECT_EQ(request.status(), 200);
    EXPECT_EQ(request.response().size(), 70000u);
    Request post(good->url("/echo", true), POST, "text/plain", trusting("good"));
    // The body is streamed in before response() is called to fetch the answer.
    post << "over TLS";
    EXPECT_NE(post.response().string().find("over TLS"), std::string::npos);
  });
}

TEST_F(TlsTest, UnknownCertificateIsRefused) {
  run_coroutine([] {
    // No ca_file is set here, so nothing vouches for the self-signed certificate.
    Request request(good->url("/status/200", true), GET, Configuration(std::chrono::seconds(20)));
    try {
      request.status();
      ADD_FAILURE() << "an unknown certificate was accepted";
    } catch (const CurlError& e) {
      // The text tells a refused certificate from other failures, such as a lost connection.
      EXPECT_NE(e.error().find("certificate"), std::string::npos) << e.error();
    }
    // Turning host-name checks off does not turn off the certificate check.
    Configuration conf(std::chrono::seconds(20));
    conf.ssl_verify_host = false;
    EXPECT_THROW(Request(good->url("/status/200", true), GET, conf).status(), CurlError);
  });
}

TEST_F(TlsTest, HostNameCheckIsOnUnlessTurnedOff) {
  run_coroutine([] {
    EXPECT_THROW(Request(other->url("/status/200", true), GET, trusting("other")).status(),
                 CurlError);
    Configuration conf = trusting("other");
    conf.ssl_verify_host = false;
    EXPECT_EQ(Request(other->url("/status/200", true), GET, conf).status(), 200);
  });
}

TEST_F(TlsTest, HttpsProxyIsReachedOverVerifiedTls) {
  run_coroutine([] {
    // The proxy is the good server in both cases; the argument only picks the certificate to
    // trust, so "other" must fail.
    auto proxied = [](const std::string& trusted) {
      Configuration conf = trusting(trusted);
      conf.proxy = Proxy(Proxy::Type::https, "127.0.0.1", static_cast<std::uint16_t>(good->port()),
                         "alice", "s3cret");
      return conf;
    };
    // The proxy speaks TLS only: the request and its credentials reach it
    // inside TLS, as its answer naming them shows.
    Request request("http://far.example/thing", GET, proxied("good"));
    std::string const answer = request.response().string();
    EXPECT_NE(answer.find("\"proxied\": true"), std::string::npos) << answer;
    EXPECT_NE(answer.find("alice:s3cret"), std::string::npos) << answer;
    // A proxy whose certificate is not trusted is refused like any server.
    EXPECT_THROW(Request("http://far.example/thing", GET, proxied("other")).status(), CurlError);
  });
}
