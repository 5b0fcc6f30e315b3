// The facade's entries against the local service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <list>
#include <string>
#include <thread>

#include <boost/filesystem.hpp>

#include "engine/facade/profile.hh"
#include "engine/machine/transaction_machine.hh"
#include "facade_fixture.hh"

namespace {

using namespace facade_test;
using nlohmann::json;

class Entries : public FacadeService {};

TEST_F(Entries, SignInGoodAndBad) {
  sign_up();
  EXPECT_TRUE(api::is_logged_in(engine));
  std::uint32_t me = api::my_id(engine);
  EXPECT_NE(0u, me);
  EXPECT_EQ(1, api::logout(engine));
  EXPECT_FALSE(api::is_logged_in(engine));
  EXPECT_EQ(-10101, api::login(engine, alice, "not the password", boost::none, boost::none,
                               boost::none, boost::none, boost::none));
  EXPECT_EQ(-10101, api::login(engine, "nobody@example.com", alice_password, boost::none,
                               boost::none, boost::none, boost::none, boost::none));
  EXPECT_FALSE(api::is_logged_in(engine));
  EXPECT_EQ(1, api::login(engine, alice, alice_password, boost::none, boost::none, boost::none,
                          boost::none, boost::none));
  EXPECT_TRUE(api::is_logged_in(engine));
  std::string cookie;
  EXPECT_EQ(1, api::session_cookie(engine, cookie));
  EXPECT_FALSE(cookie.empty());
  // The account exists now: creating it again is refused with its code.
  EXPECT_EQ(-10003, api::register_user(engine, "Alice", alice, "other", boost::none, boost::none,
                                       boost::none, boost::none, boost::none));
}

TEST_F(Entries, AFailedTransferCarriesItsReason) {
  sign_up();
  // A folder the transfer cannot pack: a link makes it go as an archive,
  // which takes no pipe.
  const boost::filesystem::path folder = home / "odd";
  boost::filesystem::create_directories(folder);
  std::ofstream((folder / "note.txt").string()) << "hello";
  ASSERT_EQ(0, ::mkfifo((folder / "pipe").c_str(), 0600));
  boost::filesystem::create_symlink("note.txt", folder / "link");
  std::list<engine::PeerTransaction> delivered;
  ASSERT_EQ(1, api::set_transaction_callback(
                   engine, [&](const engine::PeerTransaction& r) { delivered.push_back(r); }));
  const std::uint32_t id = api::send_files_to_people(engine, bob, {folder.string()}, "");
  ASSERT_NE(0u, id);
  auto failed = [&] {
    for (const auto& r : delivered)
      if (r.id == id && r.state == engine::machine::transaction_state::failed) return true;
    return false;
  };
  ASSERT_TRUE(poll_until(failed));
  for (const auto& r : delivered) {
    if (r.state != engine::machine::transaction_state::failed) {
      EXPECT_EQ("", r.reason) << "no reason before the end";
      continue;
    }
    EXPECT_NE("", r.reason) << "the failed record says why";
  }
  engine::PeerTransaction asked = delivered.back();
  asked.reason.clear();
  ASSERT_EQ(1, api::peer_transaction(engine, id, asked));
  EXPECT_EQ(delivered.back().reason, asked.reason) << "and so does the record asked for";
}

TEST_F(Entries, SendsGiveConsecutiveIdsAndRefusedOnesCreateNothing) {
  sign_up();
  boost::filesystem::path file = home / "letter.txt";
  std::ofstream(file.string()) << "dear bob";
  engine::User bob_record;
  ASSERT_EQ(1, api::user_by_id(engine, bob, bob_record));
  ASSERT_NE(0u, bob_record.id);
  EXPECT_EQ("Bob", bob_record.name);

  std::uint32_t first = api::send_files_to_people(engine, bob, {file.string()}, "one");
  ASSERT_NE(0u, first);
  EXPECT_EQ(first + 1, api::send_files_to_people_variant(engine, bob_record.id, {file.string()},
                                                         "two", std::string()));
  EXPECT_EQ(first + 2, api::create_link(engine, {file.string()}, "three", false));
  EXPECT_EQ(3u, transactions());

  // An unknown user or a malformed device names nobody: nothing is made.
  EXPECT_EQ(0u, api::send_files_to_people_variant(engine, 4242, {file.string()}, "", boost::none));
  EXPECT_EQ(0u, api::send_files_to_people_variant(engine, bob_record.id, {file.string()}, "",
                                                  std::string("not-a-device")));
  EXPECT_EQ(3u, transactions());
  EXPECT_EQ(first + 3, api::send_files_to_people(engine, bob, {file.string()}, "four"))
      << "refused sends take no id";

  std::list<engine::PeerTransaction> peers;
  ASSERT_EQ(1, api::peer_transactions(engine, peers));
  ASSERT_FALSE(peers.empty());
  engine::PeerTransaction record = peers.back();
  record.id = 0;
  EXPECT_EQ(1, api::peer_transaction(engine, first, record));
  EXPECT_EQ(first, record.id);
  EXPECT_EQ(api::status::failed, api::peer_transaction(engine, first + 2, record))
      << "a link asked for as a transfer";
  EXPECT_TRUE(api::transaction_is_between_people(engine, first));
  EXPECT_TRUE(api::transaction_is_link(engine, first + 2));
  EXPECT_FALSE(api::transaction_is_link(engine, 99999));
}

TEST_F(Entries, ASecondLoginPostsItsResultOnceWithTheOutcome) {
  std::vector<engine::Event> results;
  ASSERT_EQ(1, api::set_event_callback(engine, [&](const engine::Event& e) {
              if (e.slot == engine::event_slot::second_login_result) results.push_back(e);
            }));
  std::string code = engine->scheduler.mt_run("code", [&] {
    return service
        ->control_post("/codes",
                       {{"purpose", "credential"}, {"login", "carol@example.com"}})["code"]
        .get<std::string>();
  });
  EXPECT_EQ(1, api::start_second_login(engine, code, boost::none, boost::none, boost::none,
                                       boost::none, boost::none, boost::none));
  EXPECT_TRUE(api::is_logged_in(engine));
  poll_for(std::chrono::milliseconds(500));
  EXPECT_EQ(1u, results.size());
  EXPECT_EQ(1, api::logout(engine));
  EXPECT_NE(1, api::start_second_login(engine, code, boost::none, boost::none, boost::none,
                                       boost::none, boost::none, boost::none))
      << "a spent code";
  poll_for(std::chrono::milliseconds(500));
  ASSERT_EQ(2u, results.size());
  EXPECT_TRUE(results[0].flags.at(0));
  EXPECT_FALSE(results[1].flags.at(0));
}

TEST_F(Entries, TheProfileAndTheAccountQueries) {
  EXPECT_EQ(api::status::not_logged_in, api::set_fullname(engine, "Ada"));
  EXPECT_EQ("", api::session_text_a(engine));
  bool found = true;
  EXPECT_EQ(1, api::server_has(engine, "nobody-at-all", found)) << "needs no sign-in";
  EXPECT_FALSE(found);
  sign_up();
  EXPECT_EQ(1, api::server_has(engine, bob, found));
  EXPECT_TRUE(found);
  EXPECT_EQ(alice, api::self_record(engine));
  EXPECT_EQ(1, api::set_fullname(engine, "Ada Lovelace"));
  EXPECT_EQ("Ada Lovelace", api::session_text_a(engine));
  std::string handle = api::session_text_b(engine);
  EXPECT_EQ(1, api::set_handle(engine, "ada"));
  EXPECT_EQ("ada", api::session_text_b(engine));
  EXPECT_EQ("Ada Lovelace", api::session_text_a(engine)) << "the name stays";
  EXPECT_EQ(1, api::has_peer_component(engine));
  std::unordered_map<std::string, engine::User> users;
  EXPECT_EQ(1, api::users_by_ids(engine, {bob}, users));
  ASSERT_EQ(1u, users.count(bob));
  EXPECT_EQ("Bob", users.at(bob).name);
  boost::filesystem::path file = home / "letter.txt";
  std::ofstream(file.string()) << "dear bob";
  std::uint32_t sent = api::send_files_to_people(engine, bob, {file.string()}, "");
  EXPECT_TRUE(api::transaction_is_mine(engine, sent, false));
}

TEST_F(Entries, TheChannelConnectsAgainOnlyForASession) {
  EXPECT_EQ(api::status::not_logged_in, api::connect_notifications(engine));
  sign_up();
  EXPECT_EQ(1, api::connect_notifications(engine)) << "connected already";
  in_coroutine([&] { service->control_post("/notify/fault", {{"fault", "drop"}}); });
  EXPECT_EQ(1, api::connect_notifications(engine)) << "connected again after a drop";
  EXPECT_TRUE(api::is_logged_in(engine));
}

TEST_F(Entries, ProxiesByKindAndABadKindFails) {
  EXPECT_EQ(1, api::set_proxy(engine, 2, "socks.example", 1080, "u", "p"));
  EXPECT_EQ(1, api::set_proxy(engine, 0, "http.example", 3128, "", ""));
  std::string host;
  std::uint16_t port = 0;
  EXPECT_EQ(1, api::proxy(engine, 2, host, port));
  EXPECT_EQ("socks.example", host);
  EXPECT_EQ(1080, port);
  EXPECT_EQ(1, api::unset_proxy(engine, 0));
  EXPECT_EQ(1, api::proxy(engine, 0, host, port));
  EXPECT_EQ("", host);
  EXPECT_EQ(1, api::proxy(engine, 2, host, port));
  EXPECT_EQ("socks.example", host) << "clearing kind 0 leaves kind 2";
  EXPECT_EQ(api::status::failed, api::set_proxy(engine, 3, "x", 1, "", ""));
  EXPECT_EQ(api::status::failed, api::unset_proxy(engine, -1));
}

TEST_F(Entries, PicturesArriveAfterAFetchAndComeAgainAfterARefresh) {
  sign_up();
  engine->scheduler.mt_run("blob", [&] {
    service->control_post("/blobs/" + bob, {{"picture", "one"}});
  });
  engine::User bob_record;
  ASSERT_EQ(1, api::user_by_id(engine, bob, bob_record));
  std::vector<std::uint8_t> picture;
  EXPECT_EQ(api::status::picture_pending, api::user_picture(engine, bob_record.id, picture));
  auto wait_for_picture = [&] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::int32_t code = 0;
    while ((code = api::user_picture(engine, bob_record.id, picture)) != 1 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return code;
  };
  ASSERT_EQ(1, wait_for_picture());
  std::string bytes(picture.begin(), picture.end());
  EXPECT_NE(std::string::npos, bytes.find("one")) << bytes;

  engine->scheduler.mt_run("blob", [&] {
    service->control_post("/blobs/" + bob, {{"picture", "two"}});
  });
  EXPECT_EQ(api::status::picture_pending, api::refresh_user_picture(engine, bob_record.id));
  // The copy handed out before is the caller's: the refresh does not touch it.
  EXPECT_EQ(bytes, std::string(picture.begin(), picture.end()));
  ASSERT_EQ(1, wait_for_picture());
  bytes.assign(picture.begin(), picture.end());
  EXPECT_NE(std::string::npos, bytes.find("two")) << bytes;
}

TEST_F(Entries, TheBuiltInSendersTransactionIsToldApartAndControlled) {
  sign_up();
  boost::filesystem::path file = home / "welcome.txt";
  std::ofstream(file.string()) << "welcome";
  std::uint32_t builtin = api::start_outgoing_transfer(engine, file.string(), 0);
  ASSERT_NE(0u, builtin);
  std::uint32_t link = api::create_link(engine, {file.string()}, "", false);
  ASSERT_NE(0u, link);
  EXPECT_EQ(1, api::is_path_transaction(engine, builtin));
  EXPECT_EQ(0, api::is_path_transaction(engine, link));
  EXPECT_EQ(api::status::failed, api::is_path_transaction(engine, 99999));
  EXPECT_EQ(1, api::control_path_transaction(engine, link, false)) << "nothing on another kind";
  EXPECT_EQ(1, api::control_path_transaction(engine, builtin, true)) << "lists, changes nothing";
  EXPECT_FALSE(api::transaction_is_final(engine, builtin));
  ASSERT_EQ(1, api::control_path_transaction(engine, builtin, false)) << "accepts";
  EXPECT_TRUE(poll_until([&] { return api::transaction_is_final(engine, builtin); }));
  boost::filesystem::path arrived =
      boost::filesystem::path(api::download_directory(engine)) / "welcome.txt";
  EXPECT_TRUE(boost::filesystem::exists(arrived)) << arrived;
}

}  // namespace
