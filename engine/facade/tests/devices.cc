// The account's devices through the facade, against the local service.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "facade_fixture.hh"

namespace {

using namespace facade_test;

class Devices : public FacadeService {
 protected:
  std::vector<engine::Device> list() {
    std::vector<engine::Device> found;
    EXPECT_EQ(1, api::devices(engine, found));
    return found;
  }
};

TEST_F(Devices, ThisDeviceIsListedOnLinuxBesideTheOthersAndARemovalArrives) {
  std::vector<engine::Device> found;
  EXPECT_EQ(api::status::not_logged_in, api::devices(engine, found));
  const vimo::UUID other = vimo::UUID::random();
  in_coroutine([&] {
    server::Client client("http", "127.0.0.1", static_cast<std::uint16_t>(service->api_port()));
    client.create_account(alice, "Alice", alice_password, boost::none);
    client.login(alice, alice_password, other, boost::none, boost::none, boost::none, boost::none,
                 boost::none);
  });
  ASSERT_EQ(1, api::login(engine, alice, alice_password, boost::none, boost::none, boost::none,
                          boost::none, boost::none));

  found = list();
  ASSERT_EQ(2u, found.size());
  std::string here = api::device_id(engine);
  auto mine = std::find_if(found.begin(), found.end(),
                           [&](const engine::Device& d) { return d.id.to_string() == here; });
  ASSERT_NE(found.end(), mine);
  EXPECT_EQ("Linux", mine->os.value_or("(none)"));
  ASSERT_TRUE(mine->time.has_value()) << "the session uses this device";
  std::int64_t now_us = static_cast<std::int64_t>(std::time(nullptr)) * 1000000;
  EXPECT_LT(std::abs(now_us - *mine->time), 600ll * 1000000) << "a recent time, in microseconds";
  EXPECT_FALSE(mine->name.empty());
  EXPECT_EQ(1, std::count_if(found.begin(), found.end(),
                             [&](const engine::Device& d) { return d.id == other; }));

  // The service pushes the other device's removal; the list follows it.
  in_coroutine([&] {
    service->control_post("/devices/" + other.to_string() + "/remove", nlohmann::json::object());
  });
  EXPECT_TRUE(poll_until([&] { return list().size() == 1; }));
  EXPECT_EQ(here, list().at(0).id.to_string());
}

TEST_F(Devices, ADeviceThatSignsInElsewhereIsListedWithoutSigningInAgain) {
  sign_up();
  ASSERT_EQ(1u, list().size());
  const vimo::UUID other = vimo::UUID::random();
  std::vector<server::Device> served = in_coroutine([&] {
    server::Client client("http", "127.0.0.1", static_cast<std::uint16_t>(service->api_port()));
    client.login(alice, alice_password, other, boost::none, boost::none, boost::none, boost::none,
                 boost::none);
    return client.fetch_devices();
  });
  auto record = std::find_if(served.begin(), served.end(),
                             [&](const server::Device& d) { return d.id == other; });
  ASSERT_NE(served.end(), record);
  auto listed = [&] {
    std::vector<engine::Device> found = list();
    auto at = std::find_if(found.begin(), found.end(),
                           [&](const engine::Device& d) { return d.id == other; });
    return at == found.end() ? boost::optional<engine::Device>() : *at;
  };
  ASSERT_TRUE(poll_until([&] { return listed().has_value(); }));
  EXPECT_EQ(record->name.get(), listed()->name);
  EXPECT_EQ(record->text_1.value_or("(none)"), listed()->os.value_or("(none)"));
  EXPECT_EQ(2u, list().size());
}

TEST_F(Devices, ThisDeviceTakesAName) {
  EXPECT_EQ(api::status::not_logged_in, api::update_peer_component(engine, "Desk"));
  sign_up();
  ASSERT_EQ(1, api::update_peer_component(engine, "Desk"));
  std::string here = api::device_id(engine);
  for (const engine::Device& device : list()) {
    if (device.id.to_string() != here) continue;
    EXPECT_EQ("Desk", device.name);
    EXPECT_EQ("Linux", device.os.value_or("(none)")) << "the other properties stay";
  }
  // The service keeps the name: another device of the account sees it.
  std::vector<server::Device> served = in_coroutine([&] {
    server::Client client("http", "127.0.0.1", static_cast<std::uint16_t>(service->api_port()));
    client.login(alice, alice_password, vimo::UUID::random(), boost::none, boost::none, boost::none,
                 boost::none, boost::none);
    return client.fetch_devices();
  });
  auto named = std::find_if(served.begin(), served.end(),
                            [&](const server::Device& d) { return d.id.to_string() == here; });
  ASSERT_NE(served.end(), named);
  EXPECT_EQ("Desk", named->name.get());
}

}  // namespace
