// The signed-in session as the rest of the engine reads it.
#include <boost/filesystem/path.hpp>

#include "engine/config/private_files.hh"
#include "engine/error.hh"
#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"
#include "vimo/serialization/binary/streams/holders.hh"

VIMO_LOG_COMPONENT("engine.session");

namespace engine {

server::Client& State::require_logged_in(bool required) {
  if (required && !client.logged_in) throw Error(texts::not_logged_in, codes::not_logged_in);
  return client;
}

const server::Self& State::session_user() const {
  VIMO_ASSERT(session);
  return *session;
}

server::Device& State::current_device() {
  VIMO_ASSERT(current_device_record);
  return *current_device_record;
}

crypto::KeyRecord& State::device_passport() {
  VIMO_ASSERT(device_passport_record);
  return *device_passport_record;
}

crypto::UserKeys& State::user_identity() {
  VIMO_ASSERT(user_identity_record);
  return *user_identity_record;
}

bool State::has_device_passport() const {
  VIMO_LOG(2, "%s: passport %s", *this, device_passport_record != nullptr);
  return device_passport_record != nullptr;
}

const server::PeerTransaction* State::synchronized_peer(const std::string& server_id) const {
  if (!sync_result) return nullptr;
  auto found = sync_result->transactions.find(server_id);
  return found == sync_result->transactions.end() ? nullptr : &found->second;
}

void State::update_device(const boost::optional<std::string>& first,
                          const boost::optional<std::string>& second,
                          const boost::optional<std::string>& third) {
  VIMO_LOG(2, "%s: updating the device", *this);
  if (!first && !second && !third) {
    VIMO_LOG(3, "%s: nothing to change", *this);
    return;
  }
  VIMO_LOG(3, "%s: %s %s %s", *this, first.value_or("-"), second.value_or("-"),
           third.value_or("-"));
  VIMO_ASSERT(current_device_record);
  server::Device answer = require_logged_in(true).update_device(
      current_device_record->id, first.value_or(""), second.value_or(""), third.value_or(""));
  current_device_record = std::make_unique<server::Device>(answer);
  if (device_passport_record) VIMO_WARNING("%s: replacing the device passport", *this);
  take_passport(*current_device_record);
  // The account's device list shows the service's record of this device.
  auto listed = devices.entries.find(answer.id);
  if (listed != devices.entries.end()) {
    listed->second.text_1 = answer.text_1;
    listed->second.text_2 = answer.text_2;
    listed->second.time_1 = answer.time_1;
    listed->second.name.set(answer.name.get());
    devices.changed();
  }
}

void State::take_passport(const server::Device& device) {
  if (!device.text_3) throw vimo::Error(texts::no_device_passport);
  auto passport = std::make_unique<crypto::KeyRecord>();
  vimo::serialization::from_armoured(*device.text_3, *passport);
  boost::filesystem::path key_file = config.key_file();
  write_private_file(key_file,
                     [&](std::ostream& out) { out << vimo::serialization::to_binary(*passport); });
  device_passport_record = std::move(passport);
}

}  // namespace engine
