// The picture worker against the local service.
#include "engine/error.hh"
#include "engine/state/state.hh"
#include "session_fixture.hh"

namespace {

using engine_test::SessionFixture;
using engine_test::sign_in_limit;

// The fixture supplies the local service, the accounts and the waiting helpers, so the test needs
// no members of its own.
class AvatarWorker : public SessionFixture {};

TEST_F(AvatarWorker, PicturesAreFetchedInTurnAndAFailedOneCostsOnlyItself) {
  with_state([&](engine::State& state) {
    make_account("ada@example.com", "correct horse");
    std::string bob = make_account("bob@example.com", "another horse", "Bob");
    std::string carol = make_account("carol@example.com", "third horse", "Carol");
    local->control_post("/blobs/" + bob, {{"picture", "of bob"}});
    std::vector<std::uint32_t> changed;
    state.add_callback<engine::AvatarChanged>(
        [&](const engine::AvatarChanged& record) { changed.push_back(record.user); });
    state.sign_in("ada@example.com", "correct horse", sign_in_limit, boost::none, boost::none,
                  boost::none, boost::none, boost::none);
    // Carol has no picture: her request fails, and Bob's is fetched all the same.
    for (const std::string& key : {carol, bob}) {
      try {
        // The call throws because no picture is held yet, and it also puts the key in
        // avatar_queue, which the wait below sees drained. Carol goes first, so her failure comes
        // before Bob's fetch.
        state.avatar(key);
        ADD_FAILURE() << "a picture before it was fetched";
      } catch (const engine::Error& e) {
        EXPECT_EQ(e.code, engine::codes::picture_pending);
      }
    }
    ASSERT_TRUE(wait_until(state, [&] { return state.avatar_queue.empty(); }));
    settle(state);
    // Callbacks report numeric user ids while avatar() takes the text key, so Bob's key is
    // translated before comparing.
    std::uint32_t bob_id = state.user_id(bob);
    // Exactly one entry is expected: a record for Carol's failed request, or a second one for Bob,
    // would both break the equality.
    EXPECT_EQ(changed, std::vector<std::uint32_t>{bob_id});
    EXPECT_FALSE(state.worker_barrier.opened());
    vimo::WeakBuffer picture = state.avatar(bob);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(picture.data()), picture.size()),
              nlohmann::json({{"picture", "of bob"}}).dump());
    // A failure is not kept as a final answer. This call queues Carol again, and the worker thread
    // must still be running after that second round.
    EXPECT_THROW(state.avatar(carol), engine::Error);  // asked again
    ASSERT_TRUE(wait_until(state, [&] { return state.avatar_queue.empty(); }));
    EXPECT_FALSE(state.worker_thread->done());
  });
}

}  // namespace
