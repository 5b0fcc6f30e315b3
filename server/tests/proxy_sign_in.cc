// Signing in and uploading through a proxy that asks for a user name and
// password.

#include <memory>
#include <string>

#include "http/tests/test_server.hh"
#include "server/errors.hh"
#include "service_fixture.hh"

using namespace server;
using server::testing::FastClient;
using server::testing::ServiceTest;

namespace {

class ProxySignIn : public ServiceTest {
 public:
  static void SetUpTestSuite() {
    ServiceTest::SetUpTestSuite();
    // The test proxy knows the user alice with password s3cret and forwards
    // her requests for 127.0.0.1.
    proxy = std::make_unique<http::testing::TestServer>();
  }
  static void TearDownTestSuite() {
    proxy.reset();
    ServiceTest::TearDownTestSuite();
  }

  static http::Proxy proxy_as(const std::string& name, const std::string& password) {
    return http::Proxy(http::Proxy::Type::http, "127.0.0.1",
                       static_cast<std::uint16_t>(proxy->port()), name, password);
  }

  static inline std::unique_ptr<http::testing::TestServer> proxy;
};

}  // namespace

TEST_F(ProxySignIn, SignInAndUploadGoThroughWithTheRightCredentials) {
  with_client([](FastClient& client) {
    client.configuration.proxy = proxy_as("alice", "s3cret");
    // Account creation and sign-in: requests with bodies, challenged first.
    Session const session = sign_up(client, "grace@example.org");
    EXPECT_FALSE(session.self.id.empty());
    EXPECT_TRUE(client.logged_in);
    std::string picture(300000, 'a');
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>('a' + i % 26);
    client.upload_picture(picture.data(), picture.size());
    bool arrived = false;
    for (const auto& entry : service->requests()) {
      bool proxied = false;
      for (const auto& header : entry.at("headers"))
        proxied = proxied || (header.at(0) == "Via" && header.at(1) == "1.1 test-proxy");
      EXPECT_TRUE(proxied) << "went direct: " << entry.at("route");
      if (entry.at("route") == "picture_path") arrived = entry.at("body") == picture;
    }
    EXPECT_TRUE(arrived) << "the picture reached the service whole";
    // A proxy may close the connection its challenge came on while the
    // credentials are being sent again: that send failure is tried once more,
    // never taken for a refusal.
    // Three requests (account, sign-in, picture): each tried again once at most.
    EXPECT_LE(client.waits.size(), 3u) << "retried more than closed connections ask";
  });
}

TEST_F(ProxySignIn, RefusedCredentialsEndTheSignInAtOnce) {
  struct Row {
    const char* name;
    const char* password;
    const char* reason;
  };
  for (auto const& row : {Row{"", "", "asks for a user name and password"},
                          Row{"alice", "wrong", "refused the user name and password"}}) {
    SCOPED_TRACE(row.name);
    with_client([&](FastClient& client) {
      client.configuration.proxy = proxy_as(row.name, row.password);
      try {
        client.login("grace@example.org", "correct horse", vimo::UUID::random(), boost::none,
                     boost::none, boost::none, boost::none, boost::none);
        ADD_FAILURE() << "signed in through a proxy that refused";
      } catch (const TransportError& error) {
        EXPECT_NE(std::string(error.what()).find(row.reason), std::string::npos) << error.what();
      }
      // No retry loop (one try again at most, after a connection the proxy
      // closed under the credentials), and nothing reached the service.
      EXPECT_LE(client.waits.size(), 1u);
      EXPECT_TRUE(service->requests().empty());
      EXPECT_FALSE(client.logged_in);
    });
  }
}
