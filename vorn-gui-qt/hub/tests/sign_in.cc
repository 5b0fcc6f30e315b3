// Signing in and up through the hub, on the thread pool, against the local
// service; the hub's life around a sign-in.
#include <gtest/gtest.h>

#include <vector>

#include "engine/facade/api.hh"
#include "engine/facade/session_entries.hh"
#include "hub_fixture.hh"
#include "vimo/core/environment.hh"
#include "vorn-gui-qt/hub/models/user_model.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/hub/texts.hh"

namespace {

using vorn_test::HubFixture;

class HubSignIn : public HubFixture {
 protected:
  std::vector<int> log_ins, sign_ups;
  void record() {
    log_ins.clear();
    sign_ups.clear();
    QObject::connect(hub.get(), &vorn::State::log_in_finished,
                     [this](int status) { log_ins.push_back(status); });
    QObject::connect(hub.get(), &vorn::State::sign_up_finished,
                     [this](int status) { sign_ups.push_back(status); });
  }
  // Waits a little more after `done`, so that a report that should not
  // come has had its chance.
  void settle() {
    auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    wait_until([&] { return std::chrono::steady_clock::now() > later; });
  }
};

TEST_F(HubSignIn, SignUpThenSignInAgain) {
  sign_up_alice();
  EXPECT_TRUE(hub->loaded());
  ASSERT_NE(engine::api::null_id(), hub->my_id());
  EXPECT_TRUE(hub->me().is_me());
  ASSERT_EQ(1, hub->me().addresses().size());
  EXPECT_EQ(QString::fromLatin1(alice), hub->me().addresses().front());

  // A new hub is a new engine: the old one goes first.
  make_hub();
  record();
  hub->log_in(alice, "not the password");
  ASSERT_TRUE(wait_until([&] { return !log_ins.empty(); }));
  EXPECT_EQ(-10101, log_ins.back());
  hub->log_in(alice, alice_password);
  ASSERT_TRUE(wait_until([&] { return log_ins.size() == 2; }));
  EXPECT_EQ(1, log_ins.back());
  EXPECT_NE(engine::api::null_id(), hub->my_id());
  EXPECT_EQ(QString::fromLatin1(alice), hub->me().addresses().value(0));
}

TEST_F(HubSignIn, ANewStartReportsOnlyItsOwnResult) {
  sign_up_alice();
  make_hub();
  record();
  // The refused sign-in is superseded at once: only the second answers.
  hub->log_in(alice, "not the password");
  hub->log_in(alice, alice_password);
  ASSERT_TRUE(wait_until([&] { return !log_ins.empty(); }));
  settle();
  EXPECT_EQ(std::vector<int>{1}, log_ins);

  // Another pair is not superseded: both report.
  make_hub();
  record();
  hub->log_in(alice, alice_password);
  hub->sign_up("Ada", alice, "a new password");
  ASSERT_TRUE(wait_until([&] { return !log_ins.empty() && !sign_ups.empty(); }));
  settle();
  EXPECT_EQ(1u, log_ins.size());
  EXPECT_EQ(1u, sign_ups.size());
  EXPECT_NE(1, sign_ups.front()) << "the account exists";
}

TEST_F(HubSignIn, TheHubGoesDuringASlowSignIn) {
  sign_up_alice();
  make_hub();
  record();
  // The service holds the sign-in long past the hub's life.
  control("POST", "/script", {{"route", "login_path"}, {"delay", 30}});
  auto sign_ins = [&] { return control("GET", "/hits").value("login_path", 0); };
  const int before = sign_ins();
  hub->log_in(alice, alice_password);
  ASSERT_TRUE(wait_until([&] { return sign_ins() > before; })) << "the sign-in never went out";
  hub.reset();
  EXPECT_EQ(nullptr, engine::api::current_engine()) << "the engine went with the hub";
  EXPECT_TRUE(log_ins.empty());
  // A hub made afterwards works.
  make_hub();
  record();
  hub->log_in(alice, alice_password);
  ASSERT_TRUE(wait_until([&] { return !log_ins.empty(); }));
  EXPECT_EQ(1, log_ins.front());
}

TEST_F(HubSignIn, AWebSignInSendsTheAddressTheTestsChoose) {
  record();
  struct Row {
    const char* variable;  // null: unset
    const char* given;
    const char* sent;  // null: no address sent
  };
  const Row rows[] = {
      {nullptr, "given@example.com", "given@example.com"},
      {nullptr, "", nullptr},
      {"chosen@example.com", "given@example.com", "chosen@example.com"},
      {"", "given@example.com", nullptr},
  };
  for (const Row& row : rows) {
    if (row.variable)
      vimo::os::setenv(vorn::hub_texts::env_web_sign_in_email, row.variable, true);
    else
      vimo::os::unsetenv(vorn::hub_texts::env_web_sign_in_email);
    std::string code = control("POST", "/codes",
                               {{"purpose", "credential"}, {"login", "carol@example.com"}})["code"]
                           .get<std::string>();
    log_ins.clear();
    hub->log_in_with_facebook(code, row.given);
    ASSERT_TRUE(wait_until([&] { return !log_ins.empty(); }));
    EXPECT_EQ(1, log_ins.front()) << row.given;
    nlohmann::json requests = control("GET", "/requests");
    std::string body;
    for (const nlohmann::json& request : requests)
      if (request.value("route", "") == "login_path") body = request.value("body", "");
    nlohmann::json sent = nlohmann::json::parse(body, nullptr, false);
    if (row.sent)
      EXPECT_EQ(row.sent, sent.value("credential_extra", std::string())) << body;
    else
      EXPECT_FALSE(sent.contains("credential_extra")) << body;
    engine::api::logout(hub->engine());
  }
  vimo::os::unsetenv(vorn::hub_texts::env_web_sign_in_email);
}

}  // namespace
