// Small State operations the facade calls directly.
#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>

#include "engine/error.hh"
#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "server/notifications/notification_client.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.state_operations");

namespace engine {

// Defined here, beside the State it copies from, so that the account
// values need not know the State.
Account::Account(const State& state) : Account(state.account) {}

std::vector<const server::Device*> State::device_list() const {
  std::vector<const server::Device*> list;
  list.reserve(devices.entries.size());
  for (const auto& [id, device] : devices.entries) list.push_back(&device);
  return list;
}

namespace {

Device device_record(const server::Device& device) {
  boost::optional<std::int64_t> time;
  if (device.time_1 && !device.time_1->is_special()) {
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    time = (*device.time_1 - epoch).total_microseconds();
  }
  return Device(device.id, device.name.get(), device.text_1, time);
}

}  // namespace

std::vector<Device> State::device_records() const {
  std::vector<Device> records;
  bool this_one = false;
  for (const server::Device* device : device_list()) {
    records.push_back(device_record(*device));
    if (current_device_record && device->id == current_device_record->id) this_one = true;
  }
  if (current_device_record && !this_one) records.push_back(device_record(*current_device_record));
  return records;
}

void State::set_picture(const vimo::Buffer& picture) {
  server::Client& service = require_logged_in(true);
  std::uint32_t me = user_ids_by_key.at(session_user().id);
  service.upload_picture(picture.data(), picture.size());
  VIMO_LOG(2, "%s: picture of %s bytes uploaded", *this, picture.size());
  avatars.erase(me);
  if (picture.size() != 0) avatars.emplace(me, vimo::Buffer(picture));
}

void State::mark_user(std::uint32_t id) {
  std::string key = find_user(id).id;
  if (!session) throw Error(texts::not_logged_in, codes::not_logged_in);
  std::list<std::string>& marked = session->list_2;
  if (std::find(marked.begin(), marked.end(), key) != marked.end()) return;
  marked.push_back(key);
  require_logged_in(true).mark_user(key);
  if (queue) queue->post_list_entry_added(key);
}

void State::unmark_user(std::uint32_t id) {
  std::string key = find_user(id).id;
  if (!session) throw Error(texts::not_logged_in, codes::not_logged_in);
  std::list<std::string>& marked = session->list_2;
  auto found = std::find(marked.begin(), marked.end(), key);
  if (found == marked.end()) return;
  marked.erase(found);
  require_logged_in(true).unmark_user(key);
  if (queue) queue->post_list_entry_removed(key);
}

void State::note_interface(bool flag) {
  VIMO_LOG(2, "%s: the interface is %s", *this, flag ? "shown" : "hidden");
}

void State::drop_channel_connection() {
  VIMO_LOG(2, "%s: dropping the channel's connection", *this);
  if (channel) channel->disconnect();
}

std::string State::session_cookie() const { return client.session_cookie(); }

std::vector<server::Device> State::fetch_devices() {
  return require_logged_in(true).fetch_devices();
}

std::string State::request_identifier() { return require_logged_in(true).request_identifier(); }

User State::fetch_user_record(const std::string& identifier) {
  server::User answer = require_logged_in(true).fetch_user(identifier);
  const server::User& stored = store_user(answer, false, false);
  return user_record(user_ids_by_key.at(stored.id), stored);
}

std::string State::request_link_text() { return require_logged_in(true).request_link_text(); }

server::TextAnswer State::fetch_text() { return require_logged_in(true).fetch_text(); }

server::SubjectAnswer State::submit_text(const std::string& text) {
  return require_logged_in(true).submit_text(text);
}

}  // namespace engine
