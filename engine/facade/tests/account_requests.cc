// The facade's requests about the account against the local service: the
// picture, the password, stored texts and values, the link suffix, the state
// of a text, and the session's marked users.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/facade/profile.hh"
#include "facade_fixture.hh"

namespace {

using namespace facade_test;
using nlohmann::json;

// Adds helpers that look at the service's side, through bob's client or the control routes, so
// that a test can compare what the engine reports with what really arrived.
class AccountRequests : public FacadeService {
 protected:
  /// The picture the service serves for user `key`.
  std::string served_picture(const std::string& key) {
    // Fetched as bob, so the picture is seen as another user gets it and not from anything alice's
    // engine keeps.
    return in_coroutine([&] { return bob_client()->fetch_blob(key).string(); });
  }
  std::string my_key() {
    engine::User me;
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so don't
    // compile in a function that returns a string.
    EXPECT_EQ(1, api::user(engine, api::my_id(engine), me));
    return me.key;
  }
  /// The bodies the account's stored texts arrived with on `route`.
  std::vector<json> stored(const std::string& route) {
    // Each row holds its body as a string of JSON, hence the second parse below. The rows' order
    // is kept, and ValuesAndRecordsReachTheAccount relies on it when it indexes the result.
    json texts = in_coroutine([&] { return service->control_get("/texts"); });
    std::vector<json> found;
    for (const json& row : texts)
      if (row.at("route") == route) found.push_back(json::parse(row.at("body").get<std::string>()));
    return found;
  }
};

TEST_F(AccountRequests, ThePictureIsServedUnderTheAccountAndAnEmptyOneRemovesIt) {
  // The bytes include a 0 and a 0xff, so code that treated the picture as a C string would cut it
  // after four bytes. The 8 passed below is the length of this array.
  const std::vector<std::uint8_t> picture = {0x89, 'P', 'N', 'G', 0, 1, 2, 0xff};
  EXPECT_EQ(api::status::not_logged_in, api::set_picture(engine, picture.data(), 8));
  sign_up();
  ASSERT_EQ(1, api::set_picture(engine, picture.data(), 8));
  std::string key = my_key();
  // The string is built from the iterator range to keep the embedded 0.
  EXPECT_EQ(std::string(picture.begin(), picture.end()), served_picture(key));
  std::vector<std::uint8_t> mine;
  EXPECT_EQ(1, api::user_picture(engine, api::my_id(engine), mine)) << "kept without a fetch";
  EXPECT_EQ(picture, mine);

  // The pointer is still valid here and only the length is 0, so it is the length that asks for
  // the removal. The key was read earlier and still names the user.
  ASSERT_EQ(1, api::set_picture(engine, picture.data(), 0));
  EXPECT_EQ("", served_picture(key));
}

TEST_F(AccountRequests, ThePasswordChangesAndResetsWithTheRefusalsCodes) {
  EXPECT_EQ(api::status::not_logged_in, api::submit_pair(engine, alice_password, "new one"));
  sign_up();
  // A wrong current password gives access_denied while the session stays usable: the next call
  // succeeds without a new sign-in.
  EXPECT_EQ(api::status::access_denied, api::submit_pair(engine, "not it", "new one"));
  ASSERT_EQ(1, api::submit_pair(engine, alice_password, "new one"));
  ASSERT_EQ(1, api::logout(engine));
  // Any refusal will do here; the point is that the old password no longer signs in, not which
  // code says so.
  EXPECT_NE(1, api::login(engine, alice, alice_password, boost::none, boost::none, boost::none,
                          boost::none, boost::none));
  ASSERT_EQ(1, api::login(engine, alice, "new one", boost::none, boost::none, boost::none,
                          boost::none, boost::none));

  // A reset code: unknown, or for an account that is disabled meanwhile.
  EXPECT_EQ(api::status::access_denied, api::send_pair(engine, "no such code", "third one"));
  // Each call asks the service's control route for a new reset code for alice.
  auto reset_code = [&] {
    return in_coroutine([&] {
      return service->control_post("/codes", {{"purpose", "reset"}, {"login", alice}})["code"]
          .get<std::string>();
    });
  };
  // The code is made while the account is still enabled, so the refusal below comes from the
  // account's state and not from an unknown code.
  std::string code = reset_code();
  in_coroutine([&] { service->control_post("/accounts", {{"login", alice}, {"disabled", true}}); });
  EXPECT_EQ(api::status::access_denied, api::send_pair(engine, code, "third one"));
  in_coroutine([&] {
    service->control_post("/accounts", {{"login", alice}, {"disabled", false}});
  });
  // Takes a new code instead of the refused one, so the test doesn't depend on whether the failed
  // attempt used that up.
  ASSERT_EQ(1, api::send_pair(engine, reset_code(), "third one"));
  api::logout(engine);
  EXPECT_EQ(1, api::login(engine, alice, "third one", boost::none, boost::none, boost::none,
                          boost::none, boost::none));
}

TEST_F(AccountRequests, StoredTextsComeBackByTheirLabel) {
  sign_up();
  ASSERT_EQ(1, api::send_triple(engine, "trip", "first note", "extra"));
  ASSERT_EQ(1, api::send_triple(engine, "trip", "second note", "more"));
  // Starts with a recognisable value, so that a fetch which wrote nothing would show.
  engine::TextTriple found("unchanged", "", "");
  ASSERT_EQ(1, api::fetch_triple(engine, "trip", found));
  EXPECT_EQ("trip", found.first);
  EXPECT_EQ("second note", found.second) << "the latest under the label";
  EXPECT_EQ("more", found.third);
  engine::TextTriple untouched("unchanged", "", "");
  // login_taken is -10003, the number fetch_triple also uses when nothing is stored under the
  // label; the constant's name describes its other use.
  EXPECT_EQ(api::status::login_taken, api::fetch_triple(engine, "nothing here", untouched));
  EXPECT_EQ("unchanged", untouched.first);
}

TEST_F(AccountRequests, TheLinkSuffixIsTheAccountsOwnAtEverySignIn) {
  std::string suffix = "unchanged";
  EXPECT_EQ(api::status::not_logged_in, api::link_suffix(engine, suffix));
  // A refused call leaves the output argument as it was.
  EXPECT_EQ("unchanged", suffix);
  sign_up();
  ASSERT_EQ(1, api::link_suffix(engine, suffix));
  EXPECT_FALSE(suffix.empty());
  // Bob's suffix has to differ, or the value would not be the account's own.
  EXPECT_NE(suffix, in_coroutine([&] { return bob_client()->fetch_text().value; }));
  ASSERT_EQ(1, api::logout(engine));
  ASSERT_EQ(1, api::login(engine, alice, alice_password, boost::none, boost::none, boost::none,
                          boost::none, boost::none));
  std::string again;
  ASSERT_EQ(1, api::link_suffix(engine, again));
  // The same text after a new sign-in shows that the suffix belongs to the account and not to the
  // session.
  EXPECT_EQ(suffix, again);
  const api::OwnerQueryKeys keys = api::owner_query_keys();
  EXPECT_FALSE(keys.suffix.empty() || keys.owner.empty() || keys.suffix == keys.owner);
}

TEST_F(AccountRequests, WhatTheServiceKnowsOfATextNeedsNoSignIn) {
  // A transfer to an address without an account leaves a placeholder for it.
  in_coroutine([&] { bob_client()->create_peer_transaction("new@example.com", {"a"}, 1, ""); });
  struct Row {
    std::string text;
    std::int32_t state;
  };
  // Covers each documented state: 3 for an account, also when the address is typed in capitals, 2
  // for the placeholder made above, and 0 for an address nobody used.
  const std::vector<Row> rows = {
      {bob_login, 3}, {"BOB@example.com", 3}, {"new@example.com", 2}, {"nobody@example.com", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // -1 is none of the expected states, so a call that returned 1 without writing would fail the
    // comparison.
    std::int32_t state = -1;
    EXPECT_EQ(1, api::text_state(engine, row.text, state));
    EXPECT_EQ(row.state, state);
  }
  // Scripts an answer whose value is a text instead of a known state; the call still succeeds, and
  // 42 must survive it.
  in_coroutine([&] {
    service->script({{"route", "address_state_path"}, {"body", json{{"value", "other"}}}});
  });
  std::int32_t state = 42;
  EXPECT_EQ(1, api::text_state(engine, bob_login, state));
  EXPECT_EQ(42, state) << "an answer of another kind leaves the number";

  // The answer goes from false to true and back to false, so both calls have to write it.
  bool answer = false;
  EXPECT_EQ(1, api::check_text_on_server(engine, bob, answer));
  EXPECT_TRUE(answer);
  EXPECT_EQ(1, api::check_text_on_server(engine, "no-such-user", answer));
  EXPECT_FALSE(answer);
}

TEST_F(AccountRequests, ValuesAndRecordsReachTheAccount) {
  EXPECT_EQ(api::status::not_logged_in, api::submit_value(engine, 1));
  EXPECT_EQ(api::status::not_logged_in, api::post_value(engine, 1));
  sign_up();
  ASSERT_EQ(1, api::submit_value(engine, 42));
  ASSERT_EQ(1, api::post_value(engine, -7));
  // Two records of two lists each: {a, b} with an empty list, then an empty list with {c}. The
  // empty ones have to arrive as [] and not be left out.
  ASSERT_EQ(1, api::post_records(engine, {{{"a", "b"}, {}}, {{}, {"c"}}}));
  // submit_value arrives as the text "42" on a route of its own, whereas post_value sends the
  // number. Comparing whole vectors also shows that the call refused before sign-up stored
  // nothing.
  EXPECT_EQ(std::vector<json>{json({{"value_text", "42"}})}, stored("text_b_path"));
  std::vector<json> documents = stored("document_path");
  // post_value and post_records share this route, so two bodies are expected, in the order of the
  // calls.
  ASSERT_EQ(2u, documents.size());
  EXPECT_EQ(json({{"document", -7}}), documents[0]);
  EXPECT_EQ(json({{"lists",
                   {{{"first_list", {"a", "b"}}, {"second_list", json::array()}},
                    {{"first_list", json::array()}, {"second_list", {"c"}}}}}}),
            documents[1]);
}

TEST_F(AccountRequests, MarkedUsersComeAndGoOnceEachAndTheServiceKeepsThem) {
  std::vector<std::uint32_t> unmarked;
  std::vector<engine::Event> events;
  // Both callbacks are set before the sign-up, so that no event of the session is missed.
  ASSERT_EQ(1, api::set_user_unmarked_callback(engine,
                                               [&](std::uint32_t id) { unmarked.push_back(id); }));
  ASSERT_EQ(1, api::set_event_callback(engine, [&](const engine::Event& e) {
              // Other events arrive as well; keeping just these two slots makes the count of 2
              // below meaningful.
              if (e.slot == engine::event_slot::list_entry_added ||
                  e.slot == engine::event_slot::list_entry_removed)
                events.push_back(e);
            }));
  in_coroutine([&] { bob_client(); });  // bob signs in on a device of his
  sign_up();
  engine::User record;
  ASSERT_EQ(1, api::user_by_id(engine, bob, record));
  EXPECT_TRUE(api::user_has_entries(engine, record.id)) << "bob has a device";
  EXPECT_FALSE(api::user_has_entries(engine, api::my_id(engine) + 1000)) << "unknown";

  EXPECT_FALSE(api::user_in_session_list(engine, record.id));
  ASSERT_EQ(1, api::mark_user(engine, record.id));
  // The second mark also returns 1 but must add nothing: the list later holds one entry, and one
  // added event arrives.
  ASSERT_EQ(1, api::mark_user(engine, record.id));
  EXPECT_TRUE(api::user_in_session_list(engine, record.id));
  // The service keeps the mark: a new session lists bob.
  api::logout(engine);
  ASSERT_EQ(1, api::login(engine, alice, alice_password, boost::none, boost::none, boost::none,
                          boost::none, boost::none));
  std::vector<std::uint32_t> marked;
  ASSERT_EQ(1, api::marked_users(engine, marked));
  ASSERT_EQ(1u, marked.size());
  // The local id is read again from the new session's list instead of reusing record.id from the
  // session before.
  std::uint32_t bob_id = marked[0];
  EXPECT_TRUE(api::user_in_session_list(engine, bob_id));

  ASSERT_EQ(1, api::unmark_user(engine, bob_id));
  ASSERT_EQ(1, api::unmark_user(engine, bob_id)) << "not marked any more: nothing to do";
  EXPECT_FALSE(api::user_in_session_list(engine, bob_id));
  // Callbacks run while the test polls, so the results are waited for. Two marks and two unmarks
  // come to two events, one added and one removed.
  ASSERT_TRUE(poll_until([&] { return !unmarked.empty() && events.size() == 2; }));
  EXPECT_EQ(bob_id, unmarked.at(0)) << "the service tells the account's devices";
  EXPECT_EQ(engine::event_slot::list_entry_added, events[0].slot);
  EXPECT_EQ(engine::event_slot::list_entry_removed, events[1].slot);
  // The event names the user by the service's identifier, while the unmarked callback gets the
  // local id.
  EXPECT_EQ(std::vector<std::string>{bob}, events[1].texts);
  // marked_users appends to its output, so without this the earlier entry would remain and the
  // check for an empty list would fail.
  marked.clear();
  ASSERT_EQ(1, api::marked_users(engine, marked));
  EXPECT_TRUE(marked.empty());
}

}  // namespace
