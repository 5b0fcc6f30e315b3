// The users the engine knows in the current session, under local ids.
#include <algorithm>
#include <atomic>

#include "engine/error.hh"
#include "engine/state/session_slice.hh"
#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "server/errors.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.users");

namespace engine {

namespace {

// Local user ids of this process: the first is 1, none is reused.
std::atomic<std::uint32_t> last_user_id{0};

// The service's answer lists every device the user registered, connected
// or not, and only the channel's presence messages tell which are online.
// So a user already known keeps the devices last known online that are
// still registered; one not known online stays away until the channel
// reports it. Kept in the order of `known`.
std::vector<vimo::UUID> present_devices(const std::vector<vimo::UUID>& known,
                                        const std::vector<vimo::UUID>& registered) {
  std::vector<vimo::UUID> present;
  for (const vimo::UUID& device : known)
    if (std::find(registered.begin(), registered.end(), device) != registered.end())
      present.push_back(device);
  return present;
}

}  // namespace

server::User& State::find_user(std::uint32_t id) {
  VIMO_LOG_SCOPE(4, "%s: user %s", *this, id);
  auto found = users.find(id);
  if (found != users.end()) return found->second;
  VIMO_LOG(3, "%s: no user %s", *this, id);
  for (const auto& [known, record] : users) VIMO_LOG(3, "  %s: %s", known, record);
  throw UserNotFound(id);
}

server::User& State::find_or_fetch(const std::string& key, bool fetch) {
  VIMO_LOG_SCOPE(3, "%s: user %s", *this, key);
  auto found = user_ids_by_key.find(key);
  if (found != user_ids_by_key.end()) return find_user(found->second);
  if (fetch) {
    VIMO_LOG(3, "%s: fetching %s", *this, key);
    return fetch_user(key, true, false);
  }
  for (const auto& [known, record] : users) VIMO_LOG(3, "  %s: %s", known, record);
  throw UserNotFound(key);
}

server::User& State::fetch_user(const std::string& key, bool notify, bool contact) {
  VIMO_LOG(3, "%s: asking the server for %s", *this, key);
  server::User answer;
  try {
    answer = require_logged_in(true).fetch_user_by_key(key);
  } catch (const server::UserNotFoundError&) {
    throw UserNotFound(key);
  }
  return store_user(answer, notify, contact);
}

server::User& State::store_user(const server::User& record, bool notify, bool contact) {
  VIMO_LOG(3, "%s: storing %s", *this, record);
  std::uint32_t id;
  auto found = user_ids_by_key.find(record.id);
  if (found != user_ids_by_key.end()) {
    id = found->second;
    VIMO_ASSERT(id != 0);
    server::User& known = users.at(id);
    std::vector<vimo::UUID> present = present_devices(known.device_ids, record.device_ids);
    known = record;
    known.device_ids = std::move(present);
  } else {
    id = ++last_user_id;
    user_ids_by_key.emplace(record.id, id);
    users.emplace(id, record);
  }
  if (contact) {
    sched::Mutex::Lock lock(contacts_lock);
    contact_ids.insert(id);
  }
  server::User& stored = users.at(id);
  if (notify) deliver(user_record(id, stored));
  user_stored(id);
  return stored;
}

User State::user_record(std::uint32_t id, const server::User& record) const {
  bool status_b = record.text_1 == texts::status_pending;
  bool status_a =
      record.text_1 == texts::status_deleted || record.text_1 == texts::status_suspended;
  return User(id, !record.device_ids.empty(), record.name, record.handle, record.id,
              contact_ids.count(id) != 0, status_a, status_b, record.extra_c, record.extra_a,
              record.extra_b);
}

std::uint32_t State::user_id(const std::string& key) {
  const server::User& record = find_or_fetch(key, true);
  return user_ids_by_key.at(record.id);
}

std::uint32_t State::user_id_or_zero(const std::string& key) {
  try {
    return user_id(key);
  } catch (const vimo::Exception& e) {
    VIMO_LOG(2, "%s: user %s unresolved: %s", *this, key, e.what());
    return 0;
  }
}

server::User& State::find_user_if(
    const std::function<bool(std::uint32_t, const server::User&)>& match) {
  VIMO_LOG(2, "%s: looking for a user", *this);
  for (auto& [id, record] : users)
    if (match(id, record)) return record;
  for (const auto& [known, record] : users) VIMO_LOG(3, "  %s: %s", known, record);
  throw UserNotFound(std::string(texts::detail_lookup));
}

server::User& State::find_by_detail(const std::string& detail) {
  return find_user_if(
      [&](std::uint32_t, const server::User& record) { return record.handle == detail; });
}

std::vector<User> State::search_list(const std::string& query) {
  VIMO_LOG(2, "%s: searching %s", *this, query);
  std::vector<User> result;
  for (const server::User& answer : require_logged_in(true).search_users(query, 5, 0)) {
    store_user(answer, false, false);
    std::uint32_t id = user_ids_by_key.at(answer.id);
    result.push_back(user_record(id, users.at(id)));
  }
  return result;
}

vimo::WeakBuffer State::avatar(const std::string& key) {
  const server::User& record = find_or_fetch(key, true);
  std::uint32_t id = user_ids_by_key.at(record.id);
  auto found = avatars.find(id);
  if (found == avatars.end()) {
    if (avatar_queue.count(key)) {
      VIMO_LOG(3, "%s: picture of %s asked for already", *this, key);
    } else {
      avatar_queue.insert(key);
      worker_barrier.open();
    }
    throw Error(texts::picture_pending, codes::picture_pending);
  }
  if (avatar_queue.erase(key)) VIMO_WARNING("%s: picture of %s was still queued", *this, key);
  return vimo::WeakBuffer(found->second);
}

void State::on_user_presence(const std::string& key, bool online, const vimo::UUID& device,
                             bool connected) {
  VIMO_LOG(2, "%s: presence of %s: %s", *this, key, online);
  server::User copy = find_or_fetch(key, true);
  if (copy.text_1 == texts::status_pending && online) {
    copy = fetch_user(key, true, true);
    if (copy.text_1 == texts::status_pending)
      VIMO_WARNING("%s: %s is online and still pending", *this, key);
  }
  std::uint32_t id = user_ids_by_key.at(copy.id);
  auto& list = users.at(id).device_ids;
  auto at = std::find(list.begin(), list.end(), device);
  if (connected && at == list.end())
    list.push_back(device);
  else if (!connected && at != list.end())
    list.erase(at);
  VIMO_LOG(3, "%s: %s has %s devices", *this, key, list.size());
  for (auto& [local, transaction] : transactions)
    transaction->on_user_presence(key, online, device, connected);
  deliver(UserPresence(id, online));
}

void State::on_contact_removed(const std::string& key) {
  VIMO_LOG(2, "%s: contact %s removed", *this, key);
  const server::User& record = fetch_user(key, true, false);
  std::uint32_t id = user_ids_by_key.at(record.id);
  {
    sched::Mutex::Lock lock(contacts_lock);
    contact_ids.erase(id);
  }
  deliver(ContactRemoved(id));
}

void State::on_user_update(const std::string& key, bool flag, const std::string& text) {
  VIMO_LOG(2, "%s: user %s changed", *this, key);
  const server::User& record = fetch_user(key, true, true);
  if (flag) users_signal(user_ids_by_key.at(record.id), text);
}

void State::on_user_marked(const std::string& key) {
  VIMO_LOG(2, "%s: user %s left the related users", *this, key);
  const server::User& record = fetch_user(key, true, false);
  std::uint32_t id = user_ids_by_key.at(record.id);
  if (session) session->list_2.remove(key);
  deliver(SessionUserRemoved(id));
}

void State::update_users(const std::vector<server::User>& records, bool initial) {
  VIMO_LOG(2, "%s: applying %s users", *this, records.size());
  auto sorted = [](std::vector<vimo::UUID> list) {
    std::sort(list.begin(), list.end());
    return list;
  };
  SessionSlice slice(*this);
  for (const server::User& incoming : records) {
    if (!slice.step()) {
      VIMO_LOG(2, "%s: the session ended while its users were applied", *this);
      return;
    }
    bool fresh = user_ids_by_key.count(incoming.id) == 0;
    if (fresh) store_user(incoming, !initial, true);
    std::vector<vimo::UUID> before = sorted(find_or_fetch(incoming.id, true).device_ids);
    const server::User& after = store_user(incoming, !initial, true);
    std::vector<vimo::UUID> now = sorted(after.device_ids);
    std::vector<vimo::UUID> appeared, gone;
    if (fresh) {
      // Nothing is known of a new user's devices: each registered one counts
      // as online until the channel says otherwise, as at sign-in.
      appeared = incoming.device_ids;
    } else {
      std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                          std::back_inserter(appeared));
      std::set_difference(before.begin(), before.end(), now.begin(), now.end(),
                          std::back_inserter(gone));
    }
    bool online = !after.device_ids.empty();
    std::string key = incoming.id;
    for (const vimo::UUID& device : appeared) on_user_presence(key, online, device, true);
    for (const vimo::UUID& device : gone) on_user_presence(key, online, device, false);
  }
  if (session)
    for (const std::string& key : session->list_2) find_or_fetch(key, true);
}

}  // namespace engine
