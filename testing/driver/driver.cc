// tolvane-driver: drives one engine through the facade for tests.
//
// Creates an engine from the environment, reads one JSON command per line
// on standard input and answers each with one JSON line on standard output;
// every record and event the facade delivers is printed as an "event" line.
// See testing/driver/README.md for the commands.
#include <atomic>
#include <chrono>
#include <iostream>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/facade/api.hh"
#include "engine/facade/profile.hh"
#include "engine/facade/session_entries.hh"
#include "engine/notification_queue.hh"
#include "engine/state/account.hh"

namespace {

using nlohmann::json;
namespace api = engine::api;

// Time between two polls of the engine's callbacks.
constexpr auto poll_period = std::chrono::milliseconds(20);
// Time between two looks at the transactions while waiting.
constexpr auto wait_period = std::chrono::milliseconds(100);
// Seconds a wait lasts when the command gives none.
constexpr double default_wait_seconds = 60;

std::mutex output_mutex;

void emit(const json& line) {
  std::lock_guard<std::mutex> lock(output_mutex);
  std::cout << line.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
}

json strings(const std::list<std::string>& list) {
  return json(std::vector<std::string>(list.begin(), list.end()));
}

// Outgoing: sent by the signed-in user from this device; everything else
// (also a transfer from one's own other device) is incoming.
json record(const engine::PeerTransaction& t, std::uint32_t me, const std::string& device) {
  bool out = me != 0 && t.sender == me && t.sender_device == device;
  return {{"id", t.id},
          {"kind", "peer"},
          {"server_id", t.server_id},
          {"state", api::transaction_state_name(t.state)},
          {"state_number", t.state},
          {"direction", out ? "out" : "in"},
          {"sender", t.sender},
          {"sender_device", t.sender_device},
          {"recipient", t.recipient},
          {"recipient_device", t.recipient_device},
          {"files", strings(t.files)},
          {"size", t.size},
          {"message", t.text}};
}

json record(const engine::LinkTransaction& t) {
  return {{"id", t.id},
          {"kind", "link"},
          {"server_id", t.server_id},
          {"state", api::transaction_state_name(t.state)},
          {"state_number", t.state},
          {"direction", "out"},
          {"title", t.title},
          {"count", t.count},
          {"size", t.size},
          {"address", t.address}};
}

json record(const engine::User& u) {
  return {{"id", u.id},
          {"key", u.key},
          {"name", u.name},
          {"detail", u.detail},
          {"online", u.online},
          {"contact", u.contact},
          {"status_a", u.status_a},
          {"status_b", u.status_b}};
}

json record(const engine::Event& e) {
  json line = {{"event", engine::event_name(e.slot)},
               {"slot", e.slot},
               {"flags", e.flags},
               {"texts", e.texts},
               {"number", e.number}};
  if (!e.amounts.empty()) line["amounts"] = e.amounts;
  if (!e.reals.empty()) line["reals"] = e.reals;
  if (!e.items.empty()) line["items"] = e.items;
  if (!e.properties.empty()) line["properties"] = e.properties;
  return line;
}

class Driver {
 public:
  explicit Driver(engine::Engine* engine_) : engine(engine_), device(api::device_id(engine_)) {}

  void register_callbacks() {
    api::set_transaction_callback(engine, [this](const engine::PeerTransaction& t) {
      json line = record(t, me, device);
      line["event"] = "transaction";
      emit(line);
    });
    api::set_link_callback(engine, [](const engine::LinkTransaction& t) {
      json line = record(t);
      line["event"] = "link";
      emit(line);
    });
    api::set_user_callback(engine, [](const engine::User& u) {
      json line = record(u);
      line["event"] = "user";
      emit(line);
    });
    api::set_user_status_callback(engine, [](std::uint32_t user, bool online) {
      emit({{"event", "user_status"}, {"user", user}, {"online", online}});
    });
    api::set_user_removed_callback(engine, [](std::uint32_t user) {
      emit({{"event", "user_removed"}, {"user", user}});
    });
    api::set_user_unmarked_callback(engine, [](std::uint32_t user) {
      emit({{"event", "user_unmarked"}, {"user", user}});
    });
    api::set_user_id_callback(engine, [](std::uint32_t user) {
      emit({{"event", "user_refresh"}, {"user", user}});
    });
    api::set_connection_status_callback(
        engine, [](bool connected, bool retrying, const std::string& reason) {
          emit({{"event", "connection_status"},
                {"connected", connected},
                {"retrying", retrying},
                {"reason", reason}});
        });
    api::set_event_callback(engine, [](const engine::Event& e) { emit(record(e)); });
  }

  void start_polling() {
    poller = std::thread([this] {
      while (!stopping) {
        api::poll(engine);
        std::this_thread::sleep_for(poll_period);
      }
    });
  }

  void stop() {
    stopping = true;
    if (poller.joinable()) poller.join();
    api::destroy_engine(engine);
  }

  // One command; false for quit.
  bool run(const json& command) {
    std::string op = command.value("op", "");
    json reply = {{"reply", op}};
    std::int32_t code = api::status::ok;
    try {
      code = dispatch(op, command, reply);
    } catch (const std::exception& e) {
      code = api::status::failed;
      reply["error"] = std::string("bad command: ") + e.what();
    }
    // The protocol's success is 0; the facade never fails with 0.
    reply["status"] = code == api::status::ok ? 0 : code;
    if (code != api::status::ok && !reply.contains("error"))
      reply["error"] = "the facade answered " + std::to_string(code);
    emit(reply);
    return op != "quit";
  }

 private:
  static api::Files files_of(const json& command) {
    return command.value("files", std::vector<std::string>());
  }

  std::int32_t dispatch(const std::string& op, const json& c, json& reply) {
    if (op == "login") {
      std::int32_t code =
          api::login(engine, c.at("login").get<std::string>(), c.at("password").get<std::string>(),
                     boost::none, boost::none, boost::none, boost::none, boost::none);
      me = code == api::status::ok ? api::my_id(engine) : 0;
      reply["user"] = me.load();
      return code;
    }
    if (op == "register") {
      std::int32_t code =
          api::register_user(engine, c.value("name", std::string("Test")),
                             c.at("login").get<std::string>(), c.at("password").get<std::string>(),
                             boost::none, boost::none, boost::none, boost::none, boost::none);
      me = code == api::status::ok ? api::my_id(engine) : 0;
      reply["user"] = me.load();
      return code;
    }
    if (op == "logout") {
      me = 0;
      return api::logout(engine);
    }
    if (op == "send" || op == "send_device" || op == "link") {
      std::uint32_t id = 0;
      std::string message = c.value("message", std::string());
      if (op == "send")
        id = api::send_files_to_people(engine, c.at("to").get<std::string>(), files_of(c), message);
      else if (op == "send_device")
        id = api::send_files_to_people_variant(engine, me != 0 ? me.load() : api::my_id(engine),
                                               files_of(c), message,
                                               c.at("device").get<std::string>());
      else
        id = api::create_link(engine, files_of(c), message, c.value("flag", false));
      reply["id"] = id;
      return id != 0 ? api::status::ok : api::status::failed;
    }
    if (op == "accept") {
      std::uint32_t id = c.at("id").get<std::uint32_t>();
      if (c.contains("destination") && !c["destination"].is_null()) {
        std::int32_t code =
            api::set_download_directory(engine, c["destination"].get<std::string>(), false);
        if (code != api::status::ok) return code;
      }
      return api::accept_transaction(engine, id);
    }
    if (op == "reject") return api::reject_transaction(engine, c.at("id").get<std::uint32_t>());
    if (op == "cancel") return api::cancel_transaction(engine, c.at("id").get<std::uint32_t>());
    if (op == "delete_link") return api::delete_link(engine, c.at("id").get<std::uint32_t>());
    if (op == "pause" || op == "resume") {
      std::uint32_t id = c.at("id").get<std::uint32_t>();
      bool paused = api::transaction_is_paused(engine, id);
      if (paused == (op == "pause")) return api::status::ok;
      bool flag = false;
      return api::toggle_transaction(engine, id, flag);
    }
    if (op == "list") {
      json list = json::array();
      std::int32_t code = transactions(list);
      reply["transactions"] = list;
      return code;
    }
    if (op == "wait") return wait(c, reply);
    if (op == "device") {
      std::string device = api::device_id(engine);
      reply["device"] = device;
      return device.empty() ? api::status::failed : api::status::ok;
    }
    if (op == "me") {
      me = api::my_id(engine);
      reply["user"] = me.load();
      return me != 0 ? api::status::ok : api::status::not_logged_in;
    }
    if (op == "users") {
      std::vector<engine::User> list;
      std::int32_t code = api::users(engine, list);
      reply["users"] = json::array();
      for (const auto& u : list) reply["users"].push_back(record(u));
      return code;
    }
    if (op == "user") {
      engine::User u;
      std::int32_t code = api::user_by_id(engine, c.at("key").get<std::string>(), u);
      if (code == api::status::ok) reply["user"] = record(u);
      return code;
    }
    if (op == "set_fullname") return api::set_fullname(engine, c.at("name").get<std::string>());
    if (op == "set_download_directory")
      return api::set_download_directory(engine, c.at("path").get<std::string>(),
                                         c.value("flag", false));
    if (op == "set_proxy")
      return api::set_proxy(engine, c.at("kind").get<std::int32_t>(),
                            c.value("host", std::string()), c.value("port", std::uint16_t(0)),
                            c.value("user", std::string()), c.value("password", std::string()));
    if (op == "unset_proxy") return api::unset_proxy(engine, c.at("kind").get<std::int32_t>());
    if (op == "report_event")
      return api::report_event(engine, c.at("code").get<std::int32_t>(),
                               c.value("properties", api::Properties()));
    if (op == "quit") return api::status::ok;
    reply["error"] = "unknown op '" + op + "'";
    return api::status::failed;
  }

  std::int32_t transactions(json& list) {
    std::list<engine::PeerTransaction> peers;
    std::list<engine::LinkTransaction> links;
    std::int32_t code = api::peer_transactions(engine, peers);
    if (code != api::status::ok) return code;
    code = api::link_transactions(engine, links);
    for (const auto& t : peers) {
      json line = record(t, me, device);
      line["progress"] = api::transaction_progress(engine, t.id);
      list.push_back(line);
    }
    for (const auto& t : links) {
      json line = record(t);
      line["progress"] = api::transaction_progress(engine, t.id);
      list.push_back(line);
    }
    return code;
  }

  std::int32_t wait(const json& c, json& reply) {
    bool any_incoming = !c.contains("id") || c["id"].is_null();
    std::uint32_t id = any_incoming ? 0 : c["id"].get<std::uint32_t>();
    std::string wanted = c.at("state").get<std::string>();
    double seconds = c.value("timeout", default_wait_seconds);
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
    json last;
    for (;;) {
      json list = json::array();
      if (transactions(list) == api::status::ok)
        for (const json& t : list) {
          bool chosen = any_incoming ? t["direction"] == "in" : t["id"] == id;
          if (!chosen) continue;
          last = t;
          if (t["state"] == wanted) {
            reply["transaction"] = t;
            return api::status::ok;
          }
        }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(wait_period);
    }
    if (!last.is_null()) reply["transaction"] = last;
    reply["error"] = "timed out waiting for state " + wanted;
    return api::status::failed;
  }

  engine::Engine* engine;
  // This engine's device identifier.
  const std::string device;
  std::atomic<bool> stopping{false};
  std::thread poller;
  // Written by the command thread, read by the callbacks' thread.
  std::atomic<std::uint32_t> me{0};
};

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  engine::Engine* engine = api::create_engine(true, "", "", "", true, 0);
  if (!engine) {
    emit({{"event", "engine_failed"}, {"error", "the engine could not be created (see the log)"}});
    return 2;
  }
  Driver driver(engine);
  // The first line, before any record or event.
  emit({{"event", "ready"}, {"device", api::device_id(engine)}});
  driver.register_callbacks();
  driver.start_polling();
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    json command;
    try {
      command = json::parse(line);
    } catch (const std::exception& e) {
      emit({{"reply", "error"}, {"status", api::status::failed}, {"error", e.what()}});
      continue;
    }
    if (!driver.run(command)) break;
  }
  driver.stop();
  return 0;
}
