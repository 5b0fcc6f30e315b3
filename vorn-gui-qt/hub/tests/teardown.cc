// The hub's end with a service that takes requests and never answers:
// signing out and quitting come back within two seconds, whatever the
// hub's workers still wait for, and the next hub starts.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include <QImage>
#include <QPixmap>
#include <QPointer>

#include "engine/facade/session_entries.hh"
#include "hub_fixture.hh"
#include "vorn-gui-qt/hub/state/state.hh"
#include "vorn-gui-qt/settings/function_thread.hh"

namespace {

namespace api = engine::api;
using vorn_test::HubFixture;

constexpr std::chrono::milliseconds ending_limit(2000);

class FrozenServiceTeardown : public HubFixture {
 protected:
  // Alice signed in, the service frozen, and two settings workers waiting
  // in their upload of a picture.
  void freeze_with_workers_waiting() {
    sign_up_alice();
    control("POST", "/script", {{"route", "*"}, {"delay", 600}, {"times", 0}});
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QByteArray bytes = vorn::State::avatar_file_bytes(QPixmap::fromImage(image));
    ASSERT_FALSE(bytes.isEmpty());
    auto uploads = [&] { return control("GET", "/hits").value("picture_path", 0); };
    const int before = uploads();
    engine::Engine* engine = hub->engine();
    for (int i = 0; i < 2; ++i)
      workers.append(vorn::FunctionThread::launch(hub.get(), [engine, bytes] {
        return api::set_picture(engine, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                static_cast<std::uint32_t>(bytes.size()));
      }));
    ASSERT_TRUE(wait_until([&] { return uploads() >= before + 2; }))
        << "the uploads never reached the service";
  }

  static std::chrono::milliseconds timed(const std::function<void()>& body) {
    const auto began = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 began);
  }

  QList<QPointer<vorn::FunctionThread>> workers;
};

TEST_F(FrozenServiceTeardown, QuittingEndsTheHubWithinTwoSeconds) {
  ASSERT_NO_FATAL_FAILURE(freeze_with_workers_waiting());
  EXPECT_LT(timed([&] { hub.reset(); }).count(), ending_limit.count());
  for (const QPointer<vorn::FunctionThread>& worker : workers) EXPECT_TRUE(worker.isNull());
}

TEST_F(FrozenServiceTeardown, SigningOutEndsTheHubWithinTwoSecondsAndTheNextOneStarts) {
  ASSERT_NO_FATAL_FAILURE(freeze_with_workers_waiting());
  EXPECT_LT(timed([&] {
              api::logout(hub->engine());
              hub.reset();
            }).count(),
            ending_limit.count());
  // The login window's hub, on the same home.
  ASSERT_NO_THROW(make_hub());
  EXPECT_NE(nullptr, hub->engine());
}

TEST_F(HubFixture, WorkThatOutlivesTheHubsWaitEndsBeforeItsEngine) {
  // A worker held on something other than the engine (a slow disk) past
  // the hub's wait: the hub goes at once, its engine only after the
  // worker's last call, which is refused, not made into a freed engine.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<int> last_call;
  engine::Engine* engine = hub->engine();
  vorn::FunctionThread::launch(hub.get(), [engine, released, &last_call] {
    released.wait();
    const int status = api::connect_notifications(engine);
    last_call.set_value(status);
    return status;
  });
  const auto began = std::chrono::steady_clock::now();
  hub.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(ending_limit));
  release.set_value();
  std::future<int> status = last_call.get_future();
  ASSERT_EQ(std::future_status::ready, status.wait_for(std::chrono::seconds(30)));
  EXPECT_FALSE(api::succeeded(status.get()));
  // The next hub takes the home once the old engine has ended.
  ASSERT_NO_THROW(make_hub());
  EXPECT_NE(nullptr, hub->engine());
}

}  // namespace
