// Sign-in and logout against the local service.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include <boost/filesystem.hpp>

#include "engine/error.hh"
#include "engine/state.hh"
#include "server/errors.hh"
#include "server/notification_client.hh"
#include "session_fixture.hh"
#include "vimo/json/serializer_out.hh"

namespace {

using engine_test::SessionFixture;
using engine_test::sign_in_limit;

class Login : public SessionFixture {};

const char* const password = "correct horse";

TEST_F(Login, PasswordSignInOpensTheSessionInOrderAndLogoutEndsIt) {
  with_state([&](engine::State& state) {
    // The account is made with a lower-case address and signed in to with capitals: the service
    // finds it all the same, while state.email keeps the address as typed.
    std::string id = make_account("ada@example.com", password);
    watch(state);
    // Clears the requests recorded so far, so that order[0] below is the sign-in itself.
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
    // The session file must end with a line that holds just the user id: the id plus a newline on
    // each side, hence the two extra characters.
    EXPECT_EQ(content.substr(content.size() - id.size() - 2), "\n" + id + "\n");
    // The service saw the sign-in, then the first synchronisation.
    std::vector<std::string> order = routes();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "login_path");
    EXPECT_EQ(order[1], "snapshot_path");
    settle(state);
    ASSERT_EQ(posted(16).size(), 1u);
    EXPECT_TRUE(posted(16)[0].flags[0]);
    ASSERT_FALSE(statuses.empty());
    EXPECT_TRUE(statuses.back().connected);

    state.logout();
    EXPECT_FALSE(state.client.logged_in);
    // The two barriers swap at logout: the one that sign-in opened is closed and the idle one is
    // open.
    EXPECT_FALSE(state.connected_barrier.opened());
    EXPECT_TRUE(state.login_idle_barrier.opened());
    EXPECT_FALSE(state.session);
    EXPECT_FALSE(state.channel->connected());
    EXPECT_EQ(routes().back(), "logout_path");
    settle(state);
    ASSERT_EQ(posted(18).size(), 1u);
    EXPECT_TRUE(posted(18)[0].flags[0]);
    // A logout while signed out asks nothing and posts nothing.
    local->reset();
    state.logout();
    EXPECT_TRUE(routes().empty());
    settle(state);
    // Still the record of the first logout: the reset above clears the service's requests, not the
    // posted records, so a second post would make this 2.
    EXPECT_EQ(posted(18).size(), 1u);
  });
}

}  // namespace
