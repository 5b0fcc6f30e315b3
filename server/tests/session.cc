// Sign-in, sessions and account requests against the local service.

#include <functional>
#include <sstream>

#include "server/client/digests.hh"
#include "server/errors.hh"
#include "server/wire_names.hh"
#include "service_fixture.hh"
#include "vimo/core/log/scoped_logger.hh"
#include "vimo/core/log/text_logger.hh"
#include "vimo/http/status_error.hh"
#include "vimo/serialization/errors.hh"

using namespace server;
using nlohmann::json;
using server::testing::FastClient;
using server::testing::LocalService;
using server::testing::ServiceTest;

namespace {

// Drives a client through sign-in, account changes and sign-out against a local service, and
// checks both what the client reports and what the service received. Some tests queue scripted
// answers to force refusals, others let the service answer by itself. The suite shares one running
// service, so tests that create an account use a login of their own; with_client clears scripts,
// hits and the request log before a body runs. The two log tests capture the log and search it for
// secrets. The restart test at the end owns a separate service because it stops and starts it.
class SignIn : public ServiceTest {};

/// Whether calling `action` raises an exception of class E (and not of a
/// class derived from it that the row does not name).
template <class E>
std::function<bool(const std::function<void()>&)> raises() {
  // The result has the same type whatever E is, so one table can hold checks for different
  // classes.
  return [](const std::function<void()>& action) {
    try {
      action();
    } catch (const E& error) {
      // The handler also catches classes derived from E. On a reference to a polymorphic object
      // typeid gives the class actually thrown, so raises<AccountError>() answers false for an
      // AccountError220 even if that derives from it.
      return typeid(error) == typeid(E);
    } catch (...) {
      // Swallowing other exceptions turns a wrong class into a false result, so the row fails with
      // its trace and the loop goes on to the next one.
      return false;
    }
    return false;
  };
}

// Creates no account: the login must already exist or the answer must be scripted. The device is a
// new random one at each call, so use client.login directly where the device matters.
server::Session password_login(Client& client, const std::string& login,
                               const std::string& password) {
  return client.login(login, password, vimo::UUID::random(), boost::none, boost::none, boost::none,
                      boost::none, boost::none);
}

}  // namespace

TEST_F(SignIn, EveryLoginRefusalCodeRaisesItsClass) {
  struct Row {
    int code;
    std::function<bool(const std::function<void()>&)> raises;
  };
  // Not every code leads to a login class: -10003 gives an account error and -10101 an access
  // error. The last row expects LoginError itself, not a numbered class.
  const std::vector<Row> rows = {
      {-210, raises<LoginError210>()}, {-10003, raises<AccountError10003>()},
      {-105, raises<LoginError105>()}, {-503, raises<LoginError503>()},
      {-102, raises<LoginError102>()}, {-10101, raises<AccessDeniedError>()},
      {-888, raises<LoginError888>()}, {-1, raises<LoginError>()},
  };
  with_client([&](FastClient& client) {
    // The body's code must decide the class whatever the status, so the whole table runs under
    // each status. 503 matters most: without a code it can lead to a retry, as in
    // SecretsStayOutOfTheLog, but here it must not.
    for (int status : {403, 400, 503}) {
      for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(status) + " " + std::to_string(row.code));
        service->script(
            {{"route", "login_path"}, {"status", status}, {"body", {{"failure_code", row.code}}}});
        EXPECT_TRUE(row.raises([&] { password_login(client, "a@example.org", "pw"); }));
        // One client serves all the rows, so a refusal that left any sign-in state behind would
        // show here.
        EXPECT_TRUE(client.session_identity.empty());
        EXPECT_FALSE(client.logged_in);
      }
    }
    // 3 statuses times 8 rows make 24 requests, one for each call. A retry would raise the count
    // and add an entry to `waits`. The count has to be read before the next login below, which
    // hits the same route.
    EXPECT_EQ(service->hits("login_path"), 24) << "refusals are not retried";
    EXPECT_TRUE(client.waits.empty());
    // With no failure_code to read, the client must report an unreadable answer instead of picking
    // a login error.
    service->script({{"route", "login_path"}, {"status", 403}, {"body", "no code"}});
    EXPECT_THROW(password_login(client, "a@example.org", "pw"), vimo::serialization::Error);
    service->script({{"route", "notification_endpoint_path"}, {"status", 403}, {"body", ""}});
    try {
      client.fetch_notification_endpoint();
      ADD_FAILURE() << "a 403 raises";
    } catch (const AccessDeniedError& error) {
      EXPECT_STREQ(error.what(), AccessDeniedError().what());
    }
  });
}

TEST_F(SignIn, EveryAccountRefusalCodeRaisesItsClass) {
  struct Row {
    const char* route;
    json answer;
    std::function<void(Client&)> call;
    std::function<bool(const std::function<void()>&)> raises;
  };
  auto create = [](Client& c) { c.create_account("a@example.org", "A", "pw", boost::none); };
  auto change = [](Client& c) { c.change_password("old", "new"); };
  auto reset = [](Client& c) { c.reset_password("code", "pw"); };
  auto profile = [](Client& c) { c.update_profile("A", "a"); };
  auto refused = [](int code) { return json{{"succeeded", false}, {"result_code", code}}; };
  // The same code can mean different classes on different routes: -213 is AccountError213 when
  // creating an account but AccessDeniedError when changing or resetting a password. Code -7
  // expects plain AccountError on each route.
  const std::vector<Row> rows = {
      {"account_path", refused(-220), create, raises<AccountError220>()},
      {"account_path", refused(-213), create, raises<AccountError213>()},
      {"account_path", refused(-10003), create, raises<AccountError10003>()},
      {"account_path", refused(-210), create, raises<AccountError210>()},
      {"account_path", refused(-102), create, raises<LoginError102>()},
      {"account_path", refused(-7), create, raises<AccountError>()},
      {"password_path", refused(-213), change, raises<AccessDeniedError>()},
      {"password_path", refused(-7), change, raises<AccountError>()},
      {"password_reset_path", {{"failure_code", -10003}}, reset, raises<AccountError10003>()},
      {"password_reset_path", {{"failure_code", -213}}, reset, raises<AccessDeniedError>()},
      {"password_reset_path", {{"failure_code", -7}}, reset, raises<AccountError>()},
      {"profile_path", refused(-10005), profile, raises<AccountError10005>()},
      {"profile_path", refused(-7), profile, raises<AccountError>()},
  };
  with_client([&](FastClient& client) {
    // No sign-in happens in this test, so the identity that a password login would set is filled
    // in by hand.
    client.session_identity = "a@example.org";
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.route) + " " + row.answer.dump());
      // Only the reset route refuses by HTTP status here. The others answer 200 with `succeeded`
      // false, so the client must look into the body of a successful answer to notice the refusal.
      int const status = std::string(row.route) == "password_reset_path" ? 403 : 200;
      service->script({{"route", row.route}, {"status", status}, {"body", row.answer}});
      EXPECT_TRUE(row.raises([&] { row.call(client); }));
    }
  });
}

TEST_F(SignIn, AccountSignInSelfAndSnapshot) {
  with_client([](FastClient& client) {
    vimo::UUID const device = vimo::UUID::random();
    AccountCreated created = client.create_account("ada@example.org", "Ada Lovelace",
                                                   "correct horse", std::string("campaign"));
    EXPECT_FALSE(created.result_text.empty());
    // Creating an account does not sign the client in. The result text is the new account's id,
    // which the session must carry after the login below.
    EXPECT_FALSE(client.logged_in);
    server::Session session =
        client.login("ada@example.org", "correct horse", device, std::string("laptop"), boost::none,
                     std::string("x"), boost::none, boost::none);
    EXPECT_TRUE(client.logged_in);
    EXPECT_EQ(client.session_identity, "ada@example.org");
    EXPECT_EQ(session.self.id, created.result_text);
    EXPECT_EQ(session.self.name, "Ada Lovelace");
    EXPECT_EQ(session.device.id, device);
    EXPECT_FALSE(client.session_cookie().empty());

    // Digests, never the password, went over the wire.
    auto const log = service->requests();
    for (const json& entry : log) {
      EXPECT_EQ(entry.at("body").get<std::string>().find("correct horse"), std::string::npos);
      if (entry.at("route") == "login_path") {
        json const body = json::parse(entry.at("body").get<std::string>());
        // The first digest depends on login and password together, the second on the password
        // alone.
        EXPECT_EQ(body.at("password_hash"), hash_credentials("ada@example.org", "correct horse"));
        EXPECT_EQ(body.at("password_hash_2"), hash_password("correct horse"));
        EXPECT_EQ(body.at("device_id"), device.to_string());
        EXPECT_EQ(body.at("info_1"), "laptop");
        // An optional argument that was not given is left out of the body; a null value would
        // still make contains() true.
        EXPECT_FALSE(body.contains("extra_d"));
      }
    }

    Self self = client.fetch_self();
    EXPECT_EQ(self.id, session.self.id);
    EXPECT_EQ(self.preferred_login(), "ada@example.org");
    AccountSnapshot snapshot = client.fetch_snapshot(true);
    EXPECT_TRUE(snapshot.transactions.empty());
    // Stops the test here if the list is empty, since the next line reads its first element.
    ASSERT_EQ(snapshot.devices.size(), 1u);
    EXPECT_EQ(snapshot.devices[0].id, device);
    ServiceAddress notification = client.fetch_notification_endpoint();
    EXPECT_FALSE(notification.host.empty());
    EXPECT_FALSE(client.request_identifier().empty());

    client.update_profile("Ada King", "ada_king");
    EXPECT_EQ(client.fetch_self().handle, "ada_king");
    client.send_texts("label", "note", "extra");
    client.put_document_text(R"({"a":[1,2,{"b":null}]})");
    // The text starts with a complete object, so a parser that stopped after the first value would
    // wrongly accept it.
    EXPECT_THROW(client.put_document_text("{\"a\":1} trailing"), vimo::Error);
    client.put_document({StringListPair({"a"}, {"b", "c"})});
    auto const texts = service->control_get("/texts");
    EXPECT_GE(texts.size(), 3u);
  });
}

TEST_F(SignIn, CredentialSignIn) {
  with_client([](FastClient& client) {
    auto const code = service->control_post(
        "/codes", {{"purpose", "credential"}, {"login", "grace@example.org"}})["code"];
    // The UUID as second argument selects the credential form of login; the password form takes
    // the password there.
    server::Session session = client.login(
        code.get<std::string>(), vimo::UUID::random(), std::string("extra"), boost::none,
        boost::none, boost::none, boost::none, boost::none, std::string("six"));
    EXPECT_TRUE(client.logged_in);
    EXPECT_TRUE(client.session_identity.empty()) << "only a password sign-in sets it";
    EXPECT_FALSE(session.self.id.empty());
    // The login must be the latest request in the log, so read it before the client makes another
    // call.
    json const body = json::parse(service->requests().back().at("body").get<std::string>());
    EXPECT_EQ(body.at("extra_d"), "six");
    EXPECT_EQ(body.at("credential"), code);
    EXPECT_EQ(body.at("credential_extra"), "extra");
  });
}

TEST_F(SignIn, PasswordChangeAndReset) {
  with_client([](FastClient& client) {
    sign_up(client, "bob@example.org", "first");
    client.change_password("first", "second");
    client.logout();
    // The old password has to fail first: the login with the new one would not show that the
    // change replaced it.
    EXPECT_THROW(password_login(client, "bob@example.org", "first"), AccessDeniedError);
    password_login(client, "bob@example.org", "second");
    client.logout();
    auto const code =
        service->control_post("/codes", {{"purpose", "reset"}, {"login", "bob@example.org"}});
    // The client is signed out here: a reset needs only the code and the new password.
    client.reset_password(code["code"].get<std::string>(), "third");
    password_login(client, "bob@example.org", "third");
  });
}

TEST_F(SignIn, LogoutEndsTheSession) {
  with_client([](FastClient& client) {
    sign_up(client, "carol@example.org");
    // Copied before logout, because the second client below presents it again.
    std::string const cookie = client.session_cookie();
    client.fetch_self();
    client.logout();
    EXPECT_FALSE(client.logged_in);
    EXPECT_TRUE(client.session_identity.empty());
    EXPECT_THROW(client.fetch_self(), vimo::http::StatusError);
    // Nor does the old cookie open it again.
    FastClient other("http", "127.0.0.1", static_cast<std::uint16_t>(service->api_port()));
    other.set_session(cookie);
    try {
      other.fetch_self();
      ADD_FAILURE() << "an ended session is refused";
    } catch (const vimo::http::StatusError& error) {
      EXPECT_EQ(error.code(), 403);
    }
  });
}

TEST_F(SignIn, SecretsStayOutOfTheLog) {
  // Both variables outlive the block below: the logger writes into `text` until the block ends,
  // and the checks read them afterwards.
  std::ostringstream text;
  std::vector<std::string> secrets;
  {
    vimo::log::ScopedLogger captured(std::make_unique<vimo::log::TextLogger>(
        text, "server*:spew", vimo::log::TextLoggerOptions::ignoring_environment()));
    with_client([&](FastClient& client) {
      sign_up(client, "dave@example.org", "hunter2 secret");
      client.change_password("hunter2 secret", "another secret");
      service->script({{"route", "text_path"}, {"status", 404}, {"body", "line\nbreak\x01"}});
      EXPECT_THROW(client.fetch_text(), vimo::http::StatusError);
      // Logins in paths: retried, refused, and in an error's message.
      service->script({{"route", "user_by_key_path"}, {"status", 503}});
      service->script({{"route", "user_by_key_path"}, {"status", 403}, {"body", "no"}});
      try {
        client.fetch_user_by_key("dave@example.org");
        ADD_FAILURE() << "a 403 raises";
      } catch (const vimo::http::StatusError& error) {
        EXPECT_EQ(std::string(error.what()).find("dave"), std::string::npos) << error.what();
      }
      service->script({{"route", "user_probe_path"}, {"marker", false}});
      EXPECT_TRUE(client.user_exists("dave@example.org"));
      // Collected inside the body because the cookie is the client's. The digests count as secrets
      // too, since they are what a login sends in place of the password.
      secrets = {"dave@example.org",
                 "hunter2",
                 "another secret",
                 hash_credentials("dave@example.org", "hunter2 secret"),
                 hash_password("hunter2 secret"),
                 hash_password("another secret"),
                 client.session_cookie()};
    });
  }
  std::string const log = text.str();
  // An empty log would pass every search below without proving anything.
  ASSERT_FALSE(log.empty());
  for (const std::string& secret : secrets) {
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
  // The newline must appear as the four characters \x0a, so a body cannot start a log line of its
  // own.
  EXPECT_NE(log.find("line\\x0abreak\\x01"), std::string::npos) << "bodies are escaped";
}

TEST_F(SignIn, AnswersThatCannotBeReadOrRefuseAreLoggedWithoutTheSessionsSecrets) {
  std::ostringstream text;
  std::vector<std::string> secrets;
  {
    vimo::log::ScopedLogger captured(std::make_unique<vimo::log::TextLogger>(
        text, "server*:spew", vimo::log::TextLoggerOptions::ignoring_environment()));
    with_client([&](FastClient& client) {
      sign_up(client, "fran@example.org", "pw of fran");
      secrets = {client.session_cookie(), "fran@example.org"};
      // A service (or something in its place) that echoes what it got.
      std::string echo = "you sent " + secrets[0] + " as " + secrets[1];
      // The same echo takes three ways out: an answer that cannot be read, an error status and a
      // refusal. The refusal's message is checked on the spot, the log after the block.
      service->script({{"route", "text_path"}, {"body", echo}});
      EXPECT_THROW(client.fetch_text(), vimo::serialization::Error);
      service->script({{"route", "text_path"}, {"status", 404}, {"body", echo}});
      EXPECT_THROW(client.fetch_text(), vimo::http::StatusError);
      service->script({{"route", "text_submission_path"}, {"status", 403}, {"body", echo}});
      try {
        client.submit_text("code");
        ADD_FAILURE() << "a 403 raises";
      } catch (const RefusedError& error) {
        for (const std::string& secret : secrets)
          EXPECT_EQ(std::string(error.what()).find(secret), std::string::npos) << error.what();
      }
    });
  }
  std::string const log = text.str();
  for (const std::string& secret : secrets) {
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
  // Shows that the echoed body was logged with its secrets masked; had it not been logged at all,
  // the searches above would pass as well.
  EXPECT_NE(log.find("you sent [masked] as [masked]"), std::string::npos) << log;
}

TEST(ServiceRestart, TheAccountSurvivesARestart) {
  LocalService service;
  service.start();
  vimo::UUID const device = vimo::UUID::random();
  // Reads the port at each call, so a client made after the restart uses the port the service has
  // then.
  auto client_of = [&] {
    return std::make_unique<FastClient>("http", "127.0.0.1",
                                        static_cast<std::uint16_t>(service.api_port()));
  };
  http::testing::run_coroutine([&] {
    auto client = client_of();
    ServiceTest::sign_up(*client, "erin@example.org", "pw", device);
    client->logout();
  });
  EXPECT_EQ(service.stop(), 0);
  service.start();
  http::testing::run_coroutine([&] {
    auto client = client_of();
    // This login creates nothing, so it can succeed only if the account outlived the restart. It
    // also comes from a new random device, not the one used at sign-up.
    server::Session session = password_login(*client, "erin@example.org", "pw");
    EXPECT_EQ(session.self.preferred_login(), "erin@example.org");
    EXPECT_TRUE(client->user_exists("erin@example.org"));
    EXPECT_TRUE(client->user_key_exists(session.self.id));
  });
}
