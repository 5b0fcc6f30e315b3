// What the interface hands the facade that it refuses, and how long an entry
// on the interface's thread waits, against the local service.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/facade/frame/limits.hh"
#include "engine/facade/profile.hh"
#include "facade_fixture.hh"

namespace {

using namespace facade_test;

// Hands the facade arguments it refuses and lets it meet a service that answers late, on an engine
// the base fixture makes for each test. Both tables pair a description with a lambda, so one loop
// makes the calls and SCOPED_TRACE names the row that failed. Entries returning a status must give
// failed, while sending entries must give 0 and leave their reason in last_refusal. After each
// table the session is looked at again, to show that the refusals left it as it was. The last two
// tests script a delay into one route of the service before making the call that meets it.
class Refusals : public FacadeService {
 protected:
  void SetUp() override {
    FacadeService::SetUp();
    // An assertion would end the process here instead of raising.
    vimo::os::setenv("VIMO_REAL_ASSERT", "1", true);
  }
  void TearDown() override {
    // Undone before the base TearDown, so the setting covers the test body but not the destruction
    // of the engine.
    vimo::os::unsetenv("VIMO_REAL_ASSERT");
    FacadeService::TearDown();
  }
};

TEST_F(Refusals, BadArgumentsGiveAStatusAndChangeNothing) {
  // Signed in first, so that a row cannot fail merely for want of a session.
  sign_up();
  engine::Engine* none = nullptr;
  engine::User user;
  engine::PeerTransaction* no_peer = nullptr;
  (void)no_peer;
  std::vector<engine::User> users;
  std::vector<std::uint8_t> bytes;
  std::unordered_map<std::string, engine::User> found;
  std::list<engine::PeerTransaction> peers;
  bool flag = false;
  std::int32_t number = 0;
  // This text and the three containers below are one past their limits, the smallest size that has
  // to be refused. The keys are all equal: it is the length of the list that is too great, not the
  // number of distinct keys.
  const std::string huge(api::limits::text_bytes_max + 1, 'x');
  const std::vector<std::uint8_t> picture(api::limits::picture_bytes + 1, 1);
  const std::vector<std::string> many_keys(api::limits::identifiers_max + 1, "k");
  const std::vector<api::TextLists> many_records(api::limits::records_max + 1);
  struct Row {
    const char* what;
    std::function<std::int32_t()> call;
  };
  const std::vector<Row> rows = {
      {"a null handle", [&] { return api::users(none, users); }},
      {"a null handle to a registration", [&] { return api::set_user_callback(none, {}); }},
      {"a null handle to poll", [&] { return api::poll(none); }},
      {"user 0", [&] { return api::user(engine, 0, user); }},
      {"an empty identifier", [&] { return api::user_by_id(engine, "", user); }},
      {"an empty identifier to fetch", [&] { return api::fetch_user(engine, "", user); }},
      {"no identifiers", [&] { return api::users_by_ids(engine, {}, found); }},
      {"too many identifiers", [&] { return api::users_by_ids(engine, many_keys, found); }},
      {"the picture of user 0", [&] { return api::user_picture(engine, 0, bytes); }},
      {"a refresh of user 0", [&] { return api::refresh_user_picture(engine, 0); }},
      {"transaction 0", [&] { return api::accept_transaction(engine, 0); }},
      {"toggling transaction 0", [&] { return api::toggle_transaction(engine, 0, flag); }},
      {"marking user 0", [&] { return api::mark_user(engine, 0); }},
      {"unmarking user 0", [&] { return api::unmark_user(engine, 0); }},
      {"transaction 0's kind", [&] { return api::is_path_transaction(engine, 0); }},
      {"a null picture", [&] { return api::set_picture(engine, nullptr, 10); }},
      {"a picture too large",
       [&] {
         // The pointer is good and the bytes exist, so only the size is wrong. The row before is
         // the opposite case, a plausible length of 10 with no data.
         return api::set_picture(engine, picture.data(),
                                 static_cast<std::uint32_t>(picture.size()));
       }},
      {"a name too long", [&] { return api::set_fullname(engine, huge); }},
      {"a password too long",
       [&] {
         // The engine is already signed in as alice, so the is_logged_in check after the loop also
         // shows that a refused login does not end the running session.
         return api::login(engine, alice, huge, boost::none, boost::none, boost::none, boost::none,
                           boost::none);
       }},
      {"an empty text", [&] { return api::text_state(engine, "", number); }},
      {"too many records", [&] { return api::post_records(engine, many_records); }},
      {"a proxy host too long", [&] { return api::set_proxy(engine, 0, huge, 1, "", ""); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(api::status::failed, row.call());
  }
  // Value entries answer the empty value.
  EXPECT_EQ(0u, api::my_id(none));
  EXPECT_EQ("", api::device_id(none));
  // The handle is good from here on; it is the identifier 0 that yields the empty value.
  EXPECT_EQ(0.0f, api::transaction_progress(engine, 0));
  EXPECT_FALSE(api::transaction_is_final(engine, 0));
  EXPECT_FALSE(api::user_in_session_list(engine, 0));
  // A handle that is not the engine is not destroyed.
  api::destroy_engine(none);
  int not_an_engine = 0;
  // An Engine read through this pointer would run past the int, so destroy_engine has to tell by
  // the address that the handle is not its own.
  api::destroy_engine(reinterpret_cast<engine::Engine*>(&not_an_engine));
  // Nothing changed: still signed in, with the name it had.
  EXPECT_TRUE(api::is_logged_in(engine));
  // The name given by sign_up: the oversized set_fullname must not have stored even a shortened
  // copy.
  EXPECT_EQ("Alice", api::session_text_a(engine));
  EXPECT_EQ(1, api::users(engine, users));
}

TEST_F(Refusals, SendingEntriesRefuseBadArgumentsWithAStatus) {
  sign_up();
  const std::string file = (home / "a file").string();
  // The temporary stream closes at the end of this statement, so the file is complete on disk and
  // cannot itself be the reason for a refusal.
  std::ofstream(file) << "bytes";
  const api::Files files{file};
  engine::Engine* none = nullptr;
  const std::string huge(api::limits::text_bytes_max + 1, 'x');
  struct Row {
    const char* what;
    std::function<std::uint32_t()> call;
    const char* reason;  // a part of the refusal's reason
  };
  const std::vector<Row> rows = {
      {"a null handle", [&] { return api::send_files_to_people(none, bob_login, files, ""); },
       "null engine handle"},
      {"an empty recipient", [&] { return api::send_files_to_people(engine, "", files, ""); },
       "an empty recipient"},
      {"a message too long",
       [&] { return api::send_files_to_people(engine, bob_login, files, huge); }, "64 KiB"},
      {"user 0",
       [&] { return api::send_files_to_people_variant(engine, 0, files, "", boost::none); },
       "the identifier 0"},
      {"a device that is no identifier",
       [&] {
         // The recipient is the signed-in user's own identifier, which leaves the device text as
         // the one malformed argument.
         return api::send_files_to_people_variant(engine, api::my_id(engine), files, "",
                                                  std::string("not a device"));
       },
       "not a device"},
      {"a link on a null handle", [&] { return api::create_link(none, files, "", false); },
       "null engine handle"},
      {"a built-in transfer on a null handle",
       [&] { return api::start_outgoing_transfer(none, file, 1); }, "null engine handle"},
  };
  // Each answers 0, and the calling thread's latest refusal tells why.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(0u, row.call());
    // Read right after the call, before the next row's refusal takes its place. Rows that passed a
    // null handle are looked up through the real engine too, so the reason does not depend on the
    // handle that was refused.
    const api::Refusal refusal = api::last_refusal(engine);
    EXPECT_EQ(api::status::failed, refusal.status);
    EXPECT_NE(std::string::npos, refusal.reason.find(row.reason)) << refusal.reason;
  }
  // Peer and link transactions are counted together, so a call that answered 0 but left an entry
  // behind would show up here.
  EXPECT_EQ(0u, transactions()) << "nothing was made";
  EXPECT_TRUE(api::is_logged_in(engine));
}

TEST_F(Refusals, AnEntryOnTheInterfacesThreadWaitsAFewSecondsAtMost) {
  sign_up();
  in_coroutine([&] { service->script({{"route", "text_path"}, {"delay", 30}}); });
  std::string text = "unchanged";
  // The status is network, not failed, which tells an unanswered request from a refused argument.
  // The output text is left alone in that case. The second call succeeds with no new script, so
  // the delay was used up by the first request.
  EXPECT_EQ(api::status::network, api::link_suffix(engine, text)) << "ended, not answered";
  EXPECT_EQ("unchanged", text);
  EXPECT_EQ(1, api::link_suffix(engine, text)) << "the engine goes on";
  EXPECT_NE("unchanged", text);
}

TEST_F(Refusals, ASignInIsNotCutShort) {
  in_coroutine([&] {
    server::Client client("http", "127.0.0.1", static_cast<std::uint16_t>(service->api_port()));
    // The account is made by a separate client because sign_up would leave the engine signed in
    // before the login under test.
    client.create_account(alice, "Alice", alice_password, boost::none);
    // The first login request is answered late and with a 502, so a result of 1 means that login
    // waited it out and then tried again.
    service->script({{"route", "login_path"}, {"delay", 7}, {"status", 502}});
  });
  EXPECT_EQ(1, api::login(engine, alice, alice_password, boost::none, boost::none, boost::none,
                          boost::none, boost::none))
      << "a sign-in outlasts the interface's limit";
}

}  // namespace
