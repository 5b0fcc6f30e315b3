// Sign-in and logout against the local service.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include <boost/filesystem.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/error.hh"
#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "http/settings/proxy.hh"
#include "http/tests/test_server.hh"
#include "server/errors.hh"
#include "server/notifications/notification_client.hh"
#include "session_fixture.hh"
#include "vimo/core/log.hh"
#include "vimo/core/log/text_logger.hh"
#include "vimo/json/serializer_out.hh"
#include "vimo/lifetime/finally.hh"

namespace {

using engine_test::SessionFixture;
using engine_test::sign_in_limit;

class Login : public SessionFixture {};

const char* const password = "correct horse";

TEST_F(Login, PasswordSignInOpensTheSessionInOrderAndLogoutEndsIt) {
  with_state([&](engine::State& state) {
    std::string id = make_account("ada@example.com", password);
    watch(state);
    local->reset();
    state.sign_in("Ada@Example.com", password, sign_in_limit, std::string("a"), boost::none,
                  boost::none, boost::none, boost::none);
    EXPECT_TRUE(state.client.logged_in);
    EXPECT_TRUE(state.connected_barrier.opened());
    EXPECT_EQ(state.session_user().id, id);
    EXPECT_EQ(state.current_device().id, vimo::UUID(state.device_id));
    EXPECT_TRUE(state.has_device_passport());
    EXPECT_TRUE(state.user_identity().has_key_pair());
    EXPECT_EQ(state.email, "Ada@Example.com");
    EXPECT_EQ(state.features.count("service"), 1u);
    EXPECT_TRUE(state.channel && state.channel->connected());
    EXPECT_TRUE(boost::filesystem::exists(state.config.key_file()));
    std::ifstream session_file(state.config.session_file(id));
    std::string content((std::istreambuf_iterator<char>(session_file)), {});
    EXPECT_EQ(content.substr(content.size() - id.size() - 2), "\n" + id + "\n");
    // The service saw the sign-in, then the first synchronisation.
    std::vector<std::string> order = routes();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "login_path");
    EXPECT_EQ(order[1], "snapshot_path");
    settle(state);
    ASSERT_EQ(posted(engine::event_slot::login_result).size(), 1u);
    EXPECT_TRUE(posted(engine::event_slot::login_result)[0].flags[0]);
    ASSERT_FALSE(statuses.empty());
    EXPECT_TRUE(statuses.back().connected);

    state.logout();
    EXPECT_FALSE(state.client.logged_in);
    EXPECT_FALSE(state.connected_barrier.opened());
    EXPECT_TRUE(state.login_idle_barrier.opened());
    EXPECT_FALSE(state.session);
    EXPECT_FALSE(state.channel->connected());
    EXPECT_EQ(routes().back(), "logout_path");
    settle(state);
    ASSERT_EQ(posted(engine::event_slot::logout_result).size(), 1u);
    EXPECT_TRUE(posted(engine::event_slot::logout_result)[0].flags[0]);
    // A logout while signed out asks nothing and posts nothing.
    local->reset();
    state.logout();
    EXPECT_TRUE(routes().empty());
    settle(state);
    EXPECT_EQ(posted(engine::event_slot::logout_result).size(), 1u);
  });
}

}  // namespace

namespace {

// A loopback port nothing listens on while it lives: bound, never
// listening, so no other program of the machine takes it meanwhile and a
// connection to it is refused.
class ClosedPort {
 public:
  ClosedPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~ClosedPort() { ::close(fd_); }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// Expects `attempt` to raise E, and the State to be signed out with the
// attempt's end told to the interface.
template <class E>
void expect_refused(SessionFixture& test, engine::State& state,
                    const std::function<void()>& attempt, std::int32_t slot) {
  test.statuses.clear();
  test.events.clear();
  EXPECT_THROW(attempt(), E);
  test.settle(state);
  EXPECT_FALSE(state.client.logged_in);
  EXPECT_TRUE(state.login_idle_barrier.opened());
  EXPECT_FALSE(state.connected_barrier.opened());
  EXPECT_EQ(state.login_waiter, nullptr);
  ASSERT_FALSE(test.statuses.empty());
  EXPECT_FALSE(test.statuses.back().connected);
  EXPECT_FALSE(test.statuses.back().retrying);
  ASSERT_FALSE(test.posted(slot).empty());
  EXPECT_FALSE(test.posted(slot).back().flags[0]);
}

}  // namespace

TEST_F(Login, EachRefusalEndsTheSignInWithItsError) {
  with_state([&](engine::State& state) {
    make_account("ada@example.com", password);
    make_account("bob@example.com", "another horse", "Bob");
    watch(state);
    auto sign_in = [&](const std::string& login, const std::string& secret) {
      return [&, login, secret] {
        state.sign_in(login, secret, sign_in_limit, boost::none, boost::none, boost::none,
                      boost::none, boost::none);
      };
    };
    expect_refused<server::AccessDeniedError>(*this, state, sign_in("ada@example.com", "wrong"),
                                              engine::event_slot::login_result);
    expect_refused<server::AccessDeniedError>(*this, state, sign_in("nobody@example.com", "x"),
                                              engine::event_slot::login_result);
    local->control_post("/accounts", {{"login", "ada@example.com"}, {"disabled", true}});
    expect_refused<server::LoginError888>(*this, state, sign_in("ada@example.com", password),
                                          engine::event_slot::login_result);
    local->control_post("/accounts", {{"login", "ada@example.com"}, {"disabled", false}});
    local->control_post("/maintenance", {{"on", true}});
    expect_refused<server::LoginError503>(*this, state, sign_in("ada@example.com", password),
                                          engine::event_slot::login_result);
    local->control_post("/maintenance", {{"on", false}});
    expect_refused<server::LoginError105>(
        *this, state,
        [&] {
          state.sign_in_with_text("no-such-code", boost::none, boost::none, boost::none,
                                  boost::none, boost::none, boost::none);
        },
        engine::event_slot::second_login_result);
    // The device belongs to the first account that signed in with it.
    state.sign_in("ada@example.com", password, sign_in_limit, boost::none, boost::none, boost::none,
                  boost::none, boost::none);
    state.logout();
    expect_refused<server::AccessDeniedError>(*this, state,
                                              sign_in("bob@example.com", "another horse"),
                                              engine::event_slot::login_result);
  });
}

TEST_F(Login, AProxyAskingForCredentialsTakesTheRightOnesAndEndsOnWrongOnes) {
  // The test proxy knows alice with password s3cret and forwards her
  // requests to the local service.
  const http::testing::TestServer proxy;
  with_state([&](engine::State& state) {
    make_account("ada@example.com", password);
    watch(state);
    auto through_proxy = [&](const std::string& secret) {
      state.set_proxy(http::Proxy(http::Proxy::Type::http, "127.0.0.1",
                                  static_cast<std::uint16_t>(proxy.port()), "alice", secret));
    };
    auto sign_in = [&] {
      state.sign_in("ada@example.com", password, sign_in_limit, boost::none, boost::none,
                    boost::none, boost::none, boost::none);
    };
    // Refused: the sign-in ends at once with the reason, and is not tried
    // again.
    through_proxy("wrong");
    std::size_t const served = routes().size();
    expect_refused<engine::SignInError>(*this, state, sign_in, engine::event_slot::login_result);
    auto const told = posted(engine::event_slot::login_result).back().texts;
    ASSERT_FALSE(told.empty());
    EXPECT_NE(told[0].find("the proxy refused the user name and password"), std::string::npos)
        << told[0];
    EXPECT_TRUE(state.login_thread->done());
    EXPECT_EQ(routes().size(), served) << "nothing reached the service";
    through_proxy("s3cret");
    sign_in();
    EXPECT_TRUE(state.client.logged_in);
    EXPECT_GT(routes().size(), served);
    state.logout();
  });
}

TEST_F(Login, KeysThatDoNotOpenAndAnotherDeviceEndTheSignIn) {
  with_state([&](engine::State& state) {
    make_account("ada@example.com", password);
    watch(state);
    // A sign-in code opens the account, but its keys open with the password.
    std::string code =
        local->control_post("/codes", {{"purpose", "credential"}, {"login", "ada@example.com"}})
            .at("code");
    try {
      state.sign_in_with_text(code, boost::none, boost::none, boost::none, boost::none, boost::none,
                              boost::none);
      ADD_FAILURE() << "signed in with keys that do not open";
    } catch (const engine::SignInError& e) {
      EXPECT_EQ(e.code, engine::codes::sign_in_failed);
    }
    EXPECT_FALSE(state.client.logged_in);
    EXPECT_EQ(local->control_get("/accounts/ada@example.com").at("sessions"), 0);
    settle(state);
    ASSERT_FALSE(posted(engine::event_slot::second_login_result).empty());
    EXPECT_FALSE(posted(engine::event_slot::second_login_result).back().flags[0]);

    // The service answers for a device that is not this one.
    server::Client other("http", "127.0.0.1", static_cast<std::uint16_t>(local->api_port()));
    server::Session answer =
        other.login("ada@example.com", password, vimo::UUID::random(), boost::none, boost::none,
                    boost::none, boost::none, boost::none);
    std::ostringstream body;
    {
      vimo::serialization::json::SerializerOut out(body, false);
      answer.serialize(out);
      out.finish();
    }
    local->script({{"route", "login_path"}, {"body", nlohmann::json::parse(body.str())}});
    try {
      state.sign_in("ada@example.com", password, sign_in_limit, boost::none, boost::none,
                    boost::none, boost::none, boost::none);
      ADD_FAILURE() << "signed in for another device";
    } catch (const engine::SignInError& e) {
      EXPECT_EQ(e.code, engine::codes::sign_in_failed);
      EXPECT_NE(std::string(e.what()).find(vimo::UUID(state.device_id).to_string()),
                std::string::npos);
    }
    EXPECT_FALSE(state.client.logged_in);
    EXPECT_TRUE(state.login_idle_barrier.opened());

    // The passport cannot be saved: a folder stands where its file goes.
    boost::filesystem::create_directories(state.config.key_file() + "/x");
    EXPECT_THROW(state.sign_in("ada@example.com", password, sign_in_limit, boost::none, boost::none,
                               boost::none, boost::none, boost::none),
                 engine::SignInError);
    EXPECT_FALSE(state.client.logged_in);
    boost::filesystem::path key_file(state.config.key_file());
    boost::filesystem::remove_all(key_file);
    boost::filesystem::remove_all(key_file.parent_path() /
                                  ("." + key_file.filename().string() + ".old"));
    state.sign_in("ada@example.com", password, sign_in_limit, boost::none, boost::none, boost::none,
                  boost::none, boost::none);
    EXPECT_TRUE(state.client.logged_in);
  });
}

TEST_F(Login, AnUnreachableServiceIsRetriedUntilTheCallersLimitAndLogoutStopsIt) {
  const ClosedPort closed;
  vimo::os::setenv("TOLVANE_API_PORT", std::to_string(closed.port()), true);
  with_state([&](engine::State& state) {
    watch(state);
    state.retry_delay = 50'000;
    try {
      state.sign_in("ada@example.com", password, sched::duration_milliseconds(800), boost::none,
                    boost::none, boost::none, boost::none, boost::none);
      ADD_FAILURE() << "signed in without a service";
    } catch (const engine::SignInError& e) {
      EXPECT_EQ(e.code, engine::codes::unreachable);
    }
    // The attempt goes on after the caller's limit, until a logout: a
    // second try comes, however slow the machine is.
    ASSERT_TRUE(wait_until(state, [&] { return statuses.size() >= 2; }));
    EXPECT_FALSE(state.login_thread->done());
    state.logout();
    EXPECT_TRUE(state.login_thread->done());
    settle(state);
    for (const engine::ConnectionStatus& status : statuses) {
      EXPECT_FALSE(status.connected);
      EXPECT_TRUE(status.retrying);
    }
    // Each failed try was told once, with its status; a try the logout cut
    // short only says so.
    std::size_t failed = 0;
    for (const engine::Event& result : posted(engine::event_slot::login_result))
      if (result.texts.empty() || result.texts[0] != engine::texts::login_cancelled) ++failed;
    EXPECT_EQ(failed, statuses.size());
    std::size_t seen = statuses.size();
    sched::sleep(sched::duration_milliseconds(200));
    settle(state);
    EXPECT_EQ(statuses.size(), seen);
  });
}

TEST_F(Login, LogoutGivesUpOnASilentServiceAfterItsLimit) {
  with_state([&](engine::State& state) {
    make_account("ada@example.com", password);
    watch(state);
    state.sign_in("ada@example.com", password, sign_in_limit, boost::none, boost::none, boost::none,
                  boost::none, boost::none);
    local->script({{"route", "logout_path"}, {"delay", 30}});
    auto started = std::chrono::steady_clock::now();
    state.logout();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_FALSE(state.client.logged_in);
    EXPECT_TRUE(state.login_idle_barrier.opened());
    settle(state);
    ASSERT_EQ(posted(engine::event_slot::logout_result).size(), 1u);
    EXPECT_FALSE(posted(engine::event_slot::logout_result)[0].flags[0]);
    EXPECT_EQ(posted(engine::event_slot::logout_result)[0].texts[0], engine::texts::logout_timeout);
    // The session the service still holds does not stand in the way.
    local->control_delete("/script");
    state.sign_in("ada@example.com", password, sign_in_limit, boost::none, boost::none, boost::none,
                  boost::none, boost::none);
    EXPECT_TRUE(state.client.logged_in);
  });
}

TEST_F(Login, TheSessionCookieNeverReachesTheLog) {
  with_state([&](engine::State& state) {
    make_account("ada@example.com", password);
    std::ostringstream lines;
    vimo::log::logger(vimo::log::LoggerHolder(new vimo::log::TextLogger(lines, "*:spew"),
                                              [](vimo::log::Logger* l) { delete l; }));
    vimo::SafeFinally restore([] {
      vimo::log::logger(vimo::log::LoggerHolder(new vimo::log::TextLogger(std::cerr, ""),
                                                [](vimo::log::Logger* l) { delete l; }));
    });
    state.sign_in("ada@example.com", password, sign_in_limit, boost::none, boost::none, boost::none,
                  boost::none, boost::none);
    std::string cookie = state.session_cookie();
    state.logout();
    ASSERT_GE(cookie.size(), 16u);
    EXPECT_GT(lines.str().size(), 1000u);
    EXPECT_EQ(lines.str().find(cookie), std::string::npos);
  });
}

TEST_F(Login, ASignInCodeOpensANewAccountAndAccountCreationSignsIn) {
  with_state([&](engine::State& state) {
    watch(state);
    std::string code =
        local->control_post("/codes", {{"purpose", "credential"}, {"login", "new@example.com"}})
            .at("code");
    state.sign_in_with_text(code, boost::none, boost::none, boost::none, boost::none, boost::none,
                            boost::none);
    EXPECT_TRUE(state.client.logged_in);
    settle(state);
    ASSERT_EQ(posted(engine::event_slot::account_report).size(),
              1u);  // the service opened the account
    EXPECT_TRUE(posted(engine::event_slot::account_report)[0].flags[0]);
    ASSERT_EQ(posted(engine::event_slot::second_login_result).size(), 1u);
    EXPECT_TRUE(posted(engine::event_slot::second_login_result)[0].flags[0]);

    // Account creation logs out first; a taken login is told and nothing
    // else happens.
    events.clear();
    EXPECT_THROW(state.create_account("Ada", "new@example.com", password, boost::none, boost::none,
                                      boost::none, boost::none, boost::none),
                 server::AccountError);
    EXPECT_FALSE(state.client.logged_in);
    settle(state);
    EXPECT_EQ(posted(engine::event_slot::logout_result).size(), 1u);
    ASSERT_EQ(posted(engine::event_slot::account_report).size(), 1u);
    EXPECT_FALSE(posted(engine::event_slot::account_report)[0].flags[0]);
    EXPECT_TRUE(posted(engine::event_slot::login_result).empty());

    events.clear();
    state.device_id = vimo::UUID::random();  // a device belongs to one account
    state.create_account("Ada", "Ada@Example.com", password, boost::none, boost::none, boost::none,
                         boost::none, boost::none);
    EXPECT_TRUE(state.client.logged_in);
    EXPECT_EQ(state.session_user().name, "Ada");
    settle(state);
    ASSERT_EQ(posted(engine::event_slot::account_report).size(), 1u);
    EXPECT_TRUE(posted(engine::event_slot::account_report)[0].flags[0]);
    ASSERT_EQ(posted(engine::event_slot::login_result).size(), 1u);
    // Signing in again while signed in logs the first session out.
    state.sign_in("ada@example.com", password, sign_in_limit, boost::none, boost::none, boost::none,
                  boost::none, boost::none);
    settle(state);
    EXPECT_EQ(posted(engine::event_slot::logout_result).size(), 1u);
    EXPECT_TRUE(state.client.logged_in);
  });
}
