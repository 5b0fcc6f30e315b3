// Pending codes against the local service.
#include <cstring>
#include <fstream>
#include <iterator>
#include <tuple>

#include <boost/filesystem.hpp>

#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "session_fixture.hh"
#include "vimo/fs/path.hh"

namespace {

using engine_test::SessionFixture;
using engine_test::sign_in_limit;

const char* const password = "correct horse";

class PendingCodes : public SessionFixture {
 public:
  void sign_in(engine::State& state) {
    state.sign_in("ada@example.com", password, sign_in_limit, boost::none, boost::none, boost::none,
                  boost::none, boost::none);
  }
  std::string new_code() {
    return local->control_post("/codes", {{"purpose", "redeem"}}).at("code").get<std::string>();
  }
  /// The codes the service was asked to redeem, in order.
  std::vector<std::string> asked() {
    std::vector<std::string> codes;
    for (const auto& row : local->requests())
      if (row.at("route") == "text_submission_path") {
        nlohmann::json body = row.at("body");
        if (body.is_string()) body = nlohmann::json::parse(body.get<std::string>());
        codes.push_back(body.at("subject"));
      }
    return codes;
  }
  std::string saved_file(engine::State& state) {
    std::ifstream in(
        vimo::fs::join(state.config.data_directory, engine::texts::pending_codes_file));
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  void watch_codes(engine::State& state) {
    connection = state.code_redeemed.connect(
        [this](const std::string& code, bool success, const std::string& message) {
          redeemed.emplace_back(code, success, message);
        });
  }
  std::vector<std::tuple<std::string, bool, std::string>> redeemed;
  boost::signals2::scoped_connection connection;
};

TEST_F(PendingCodes, CodesAddedOfflineSurviveARestartAndAreRedeemedNewestFirst) {
  std::string older, newer;
  with_state([&](engine::State& state) {
    make_account("ada@example.com", password);
    older = new_code();
    newer = new_code();
    local->reset();
    state.add_pending_code(older, false);
    state.add_pending_code(newer, true);
    EXPECT_TRUE(asked().empty());
    EXPECT_NE(saved_file(state).find(newer), std::string::npos);
  });
  with_state([&](engine::State& state) {
    ASSERT_EQ(state.pending_codes.size(), 2u);
    watch(state);
    watch_codes(state);
    local->reset();
    sign_in(state);
    ASSERT_TRUE(wait_until(state, [&] { return state.pending_codes.empty(); }));
    EXPECT_EQ(asked(), (std::vector<std::string>{newer, older}));
    ASSERT_EQ(redeemed.size(), 2u);
    EXPECT_EQ(redeemed[0], std::make_tuple(newer, true, std::string()));
    EXPECT_EQ(redeemed[1], std::make_tuple(older, true, std::string()));
    settle(state);
    ASSERT_EQ(posted(engine::event_slot::state_operation_result).size(), 2u);
    EXPECT_TRUE(posted(engine::event_slot::state_operation_result)[0].flags[0]);
    EXPECT_EQ(posted(engine::event_slot::state_operation_result)[0].texts[0], newer);
    EXPECT_TRUE(posted(engine::event_slot::state_operation_result)[0].flags[1]);
    EXPECT_FALSE(posted(engine::event_slot::state_operation_result)[1].flags[1]);
    EXPECT_EQ(saved_file(state).find(older), std::string::npos);
    redeemed.clear();
  });
}

TEST_F(PendingCodes, AServerErrorKeepsTheCodeAndARefusalDropsIt) {
  with_state([&](engine::State& state) {
    make_account("ada@example.com", password);
    watch(state);
    watch_codes(state);
    state.retry_delay = 100'000;
    std::string code = new_code();
    state.add_pending_code(code, false);
    local->script({{"route", "text_submission_path"}, {"status", 501}});
    sign_in(state);
    ASSERT_TRUE(wait_until(state, [&] { return !asked().empty(); }));
    settle(state);
    EXPECT_EQ(state.pending_codes.size(), 1u);
    EXPECT_TRUE(redeemed.empty());
    EXPECT_NE(saved_file(state).find(code), std::string::npos);
    // The next connection redeems it.
    local->control_post("/notify/fault", {{"fault", "drop"}});
    ASSERT_TRUE(wait_until(state, [&] { return state.pending_codes.empty(); }));
    ASSERT_EQ(redeemed.size(), 1u);
    EXPECT_TRUE(std::get<1>(redeemed[0]));

    // While connected a code is redeemed right away; a refused one is told
    // and dropped.
    state.add_pending_code("no-such-code", true);
    ASSERT_TRUE(wait_until(state, [&] { return state.pending_codes.empty(); }));
    ASSERT_EQ(redeemed.size(), 2u);
    EXPECT_EQ(redeemed[1], std::make_tuple(std::string("no-such-code"), false,
                                           std::string(engine::texts::code_refused)));
    settle(state);
    ASSERT_FALSE(posted(engine::event_slot::state_operation_result).empty());
    EXPECT_FALSE(posted(engine::event_slot::state_operation_result).back().flags[0]);
    EXPECT_EQ(saved_file(state).find("no-such-code"), std::string::npos);
    redeemed.clear();
  });
}

TEST(StartLink, TheStartUpTextsHaveTheirLengths) {
  EXPECT_EQ(7u, std::strlen(engine::start_link::redeem_prefix));
  EXPECT_EQ(19u, std::strlen(engine::start_link::nothing));
}

TEST_F(PendingCodes, ALinkTextGivesItsCodeOrBecomesTheSignUpText) {
  with_state([&](engine::State& state) {
    struct Row {
      std::string text;
      std::string code;  // empty: no code added
      std::string login_text;
    };
    std::string prefix = engine::texts::code_link_prefix;
    const Row rows[] = {
        {prefix + "abc def", "abc", ""},
        {prefix + "abc", "abc", ""},
        {prefix, "", ""},
        {engine::texts::code_link_ignored, "", ""},
        {"hello there", "", "hello there"},
    };
    for (const Row& row : rows) {
      state.pending_codes.clear();
      state.login_text.clear();
      state.handle_code_link(row.text);
      if (row.code.empty() && row.text != prefix) {
        EXPECT_TRUE(state.pending_codes.empty()) << row.text;
      } else {
        ASSERT_EQ(state.pending_codes.size(), 1u) << row.text;
        EXPECT_EQ(state.pending_codes[0].code, row.code) << row.text;
        EXPECT_TRUE(state.pending_codes[0].flag);
      }
      EXPECT_EQ(state.login_text, row.login_text) << row.text;
    }
  });
}

}  // namespace
