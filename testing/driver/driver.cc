// tolvane-driver: drives one engine through the facade for tests.
//
// Creates an engine from the environment, reads one JSON command per line
// on standard input and answers each with one JSON line on standard output;
// every record and event the facade delivers is printed as an "event" line.
// See testing/driver/README.md for the commands.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/facade/api.hh"
#include "engine/facade/profile.hh"
#include "engine/facade/session_entries.hh"
#include "engine/reports/notification_queue.hh"
#include "vimo/bytes/hex.hh"
#include "vimo/core/format.hh"

namespace {

using nlohmann::json;
namespace api = engine::api;

// A command the driver cannot read; its text is the reply's error, written
// for the person who typed the command.
class BadCommand : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <class T>
const char* kind_of() {
  if constexpr (std::is_same<T, std::string>::value)
    return "a text";
  else if constexpr (std::is_same<T, bool>::value)
    return "true or false";
  else if constexpr (std::is_arithmetic<T>::value)
    return "a number";
  else
    return "an object";
}

template <class T>
T as(const json& value, const char* name) {
  if constexpr (std::is_arithmetic<T>::value && !std::is_same<T, bool>::value) {
    // JSON numbers are doubles to many writers: an integer field takes a
    // whole number in its range, never a wrapped or cut one.
    if (!value.is_number() || value.is_boolean())
      throw BadCommand(vimo::format_string("the field '%s' must be %s", name, kind_of<T>()));
    if constexpr (std::is_integral<T>::value) {
      const double number = value.get<double>();
      if (number != std::floor(number) || number < double(std::numeric_limits<T>::min()) ||
          number > double(std::numeric_limits<T>::max()))
        throw BadCommand(vimo::format_string("the field '%s' must be a whole number from %s to %s",
                                             name, std::numeric_limits<T>::min(),
                                             std::numeric_limits<T>::max()));
    }
  }
  try {
    return value.get<T>();
  } catch (const json::exception&) {
    throw BadCommand(vimo::format_string("the field '%s' must be %s", name, kind_of<T>()));
  }
}

// The command's field `name`, which it must have.
template <class T>
T field(const json& command, const char* name) {
  auto found = command.find(name);
  if (found == command.end() || found->is_null())
    throw BadCommand(vimo::format_string("the field '%s' is missing", name));
  return as<T>(*found, name);
}

// The command's field `name`, or `fallback` when it has none.
template <class T>
T field(const json& command, const char* name, T fallback) {
  auto found = command.find(name);
  if (found == command.end() || found->is_null()) return fallback;
  return as<T>(*found, name);
}

// Time between two polls of the engine's callbacks.
constexpr auto poll_period = std::chrono::milliseconds(20);
// Time between two looks at the transactions while waiting.
constexpr auto wait_period = std::chrono::milliseconds(100);
// Seconds a wait lasts when the command gives none.
constexpr double default_wait_seconds = 60;
// The longest wait a command may ask for.
constexpr double longest_wait_seconds = 86400;
// How long a wait that reached a final state of failure still waits for
// the reason (the record's own or the event's).
constexpr auto reason_grace = std::chrono::seconds(3);
// The slot of the event that carries a transaction's status and reason.
constexpr std::int32_t reason_slot = 9;
// The transaction text of that event before the service knew the
// transaction: every such transaction shares it, so it names none of them.
constexpr const char* no_server_id = "unknown";

constexpr const char* usage =
    "usage: tolvane-driver [--help]\n"
    "\n"
    "Drives one Tolvane engine through its facade, for tests and scripts: the\n"
    "engine is made from the environment (HOME, the XDG folders, TOLVANE_*),\n"
    "then each line of standard input is one JSON command and each command is\n"
    "answered by exactly one JSON line on standard output:\n"
    "\n"
    "  {\"op\": \"register\", \"name\": \"Ada\", \"login\": \"ada@example.com\", \"password\": "
    "\"...\"}\n"
    "  {\"op\": \"link\", \"files\": [\"/path/to/file\"]}\n"
    "  {\"op\": \"wait\", \"id\": 1, \"state\": \"finished\"}\n"
    "\n"
    "Replies are {\"reply\": OP, \"status\": 0 on success or the facade's\n"
    "status, \"error\": the reason, ...}; records and events come between them\n"
    "as {\"event\": ...} lines. End of input or {\"op\": \"quit\"} ends it. The\n"
    "commands are listed in testing/driver/README.md. Exit status: 0, or 2 when\n"
    "the engine cannot be made (the reason is on standard error and in an\n"
    "engine_failed line).\n";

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

// A link as the interface shows it: its address is built from the link's
// key with the account's link host and template, once the service made it
// shareable (its share address is present). The record's last text is the
// link's message.
json record(const engine::LinkTransaction& t, const std::string& host,
            const std::string& address_template) {
  std::string address;
  if (t.label && t.note && !host.empty() && !address_template.empty())
    address = vimo::format_string(address_template, host, *t.label);
  return {{"id", t.id},
          {"kind", "link"},
          {"server_id", t.server_id},
          {"state", api::transaction_state_name(t.state)},
          {"state_number", t.state},
          {"direction", "out"},
          {"title", t.title},
          {"count", t.count},
          {"size", t.size},
          {"key", t.label.value_or("")},
          {"share_address", t.note.value_or("")},
          {"address", address},
          {"message", t.address}};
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
      json line = peer_record(t);
      line["event"] = "transaction";
      emit(line);
    });
    api::set_link_callback(engine, [this](const engine::LinkTransaction& t) {
      json line = link_record(t);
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
    api::set_event_callback(engine, [this](const engine::Event& e) {
      if (e.slot == reason_slot && e.texts.size() >= 2 && !e.texts[1].empty() &&
          e.texts[0] != no_server_id) {
        std::lock_guard<std::mutex> lock(mutex);
        reasons[e.texts[0]] = e.texts[1];
      }
      emit(record(e));
    });
    api::connect_callbacks(engine, [this](const api::AccountSnapshot& values) {
      std::lock_guard<std::mutex> lock(mutex);
      link_host = values.link_host;
      link_template = values.link_template;
    });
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
    std::string op;
    json reply = {{"reply", "error"}};
    std::int32_t code = api::status::ok;
    try {
      op = field<std::string>(command, "op");
      reply["reply"] = op;
      code = dispatch(op, command, reply);
    } catch (const BadCommand& e) {
      code = api::status::failed;
      reply["error"] = std::string("bad command: ") + e.what();
    } catch (const json::exception&) {
      code = api::status::failed;
      reply["error"] = "bad command: a field does not have the form the command takes";
    } catch (const std::exception& e) {
      code = api::status::failed;
      reply["error"] = std::string("bad command: ") + e.what();
    }
    // A failed entry's own status and reason, where the facade has them.
    if (code != api::status::ok && !reply.contains("error")) {
      api::Refusal refusal = api::last_refusal(engine);
      if (refusal.status != api::status::ok) {
        code = refusal.status;
        reply["error"] = refusal.reason;
      } else {
        reply["error"] = "the facade answered " + std::to_string(code);
      }
    }
    // The protocol's success is 0; the facade never fails with 0.
    reply["status"] = code == api::status::ok ? 0 : code;
    emit(reply);
    return op != "quit";
  }

 private:
  // A path is a text, or {"bytes": hexadecimal} for one that is not UTF-8
  // (JSON carries only text); file names are bytes.
  static api::Files files_of(const json& command) {
    api::Files files;
    const json list = field<json>(command, "files", json::array());
    if (!list.is_array()) throw BadCommand("the field 'files' must be a list of paths");
    for (const json& path : list) {
      if (path.is_object()) {
        vimo::Buffer bytes = vimo::hex::decode(field<std::string>(path, "bytes"));
        files.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      } else {
        files.push_back(as<std::string>(path, "files"));
      }
    }
    return files;
  }

  std::int32_t dispatch(const std::string& op, const json& c, json& reply) {
    if (op == "login") {
      std::int32_t code =
          api::login(engine, field<std::string>(c, "login"), field<std::string>(c, "password"),
                     boost::none, boost::none, boost::none, boost::none, boost::none);
      me = code == api::status::ok ? api::my_id(engine) : 0;
      reply["user"] = me.load();
      return code;
    }
    if (op == "register") {
      std::int32_t code =
          api::register_user(engine, field<std::string>(c, "name", "Test"),
                             field<std::string>(c, "login"), field<std::string>(c, "password"),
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
      std::string message = field<std::string>(c, "message", "");
      if (op == "send")
        id = api::send_files_to_people(engine, field<std::string>(c, "to"), files_of(c), message);
      else if (op == "send_device")
        id = api::send_files_to_people_variant(engine, me != 0 ? me.load() : api::my_id(engine),
                                               files_of(c), message,
                                               field<std::string>(c, "device"));
      else
        id = api::create_link(engine, files_of(c), message, field<bool>(c, "flag", false));
      reply["id"] = id;
      return id != 0 ? api::status::ok : api::status::failed;
    }
    if (op == "accept") {
      std::uint32_t id = field<std::uint32_t>(c, "id");
      if (c.contains("destination") && !c["destination"].is_null()) {
        std::int32_t code =
            api::set_download_directory(engine, field<std::string>(c, "destination"), false);
        if (code != api::status::ok) return code;
      }
      return api::accept_transaction(engine, id);
    }
    if (op == "reject") return api::reject_transaction(engine, field<std::uint32_t>(c, "id"));
    if (op == "cancel") return api::cancel_transaction(engine, field<std::uint32_t>(c, "id"));
    if (op == "delete_link") return api::delete_link(engine, field<std::uint32_t>(c, "id"));
    if (op == "pause" || op == "resume") {
      std::uint32_t id = field<std::uint32_t>(c, "id");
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
    if (op == "devices") {
      std::vector<engine::Device> list;
      std::int32_t code = api::devices(engine, list);
      reply["devices"] = json::array();
      for (const auto& d : list)
        reply["devices"].push_back({{"id", d.id.to_string()},
                                    {"name", d.name},
                                    {"os", d.os ? json(*d.os) : json(nullptr)}});
      return code;
    }
    if (op == "me") {
      me = api::my_id(engine);
      reply["user"] = me.load();
      return me != 0 ? api::status::ok : api::status::not_logged_in;
    }
    if (op == "link_suffix") {
      std::string suffix;
      std::int32_t code = api::link_suffix(engine, suffix);
      const api::OwnerQueryKeys keys = api::owner_query_keys();
      reply["suffix"] = suffix;
      reply["keys"] = {{"suffix", keys.suffix}, {"owner", keys.owner}};
      return code;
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
      std::int32_t code = api::user_by_id(engine, field<std::string>(c, "key"), u);
      if (code == api::status::ok) reply["user"] = record(u);
      return code;
    }
    if (op == "set_fullname") return api::set_fullname(engine, field<std::string>(c, "name"));
    if (op == "set_download_directory")
      return api::set_download_directory(engine, field<std::string>(c, "path"),
                                         field<bool>(c, "flag", false));
    if (op == "set_proxy")
      return api::set_proxy(engine, field<std::int32_t>(c, "kind"),
                            field<std::string>(c, "host", ""), field<std::uint16_t>(c, "port", 0),
                            field<std::string>(c, "user", ""),
                            field<std::string>(c, "password", ""));
    if (op == "unset_proxy") return api::unset_proxy(engine, field<std::int32_t>(c, "kind"));
    if (op == "report_event")
      return api::report_event(engine, field<std::int32_t>(c, "code"),
                               field<api::Properties>(c, "properties", {}));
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
      json line = peer_record(t);
      line["progress"] = api::transaction_progress(engine, t.id);
      list.push_back(line);
    }
    for (const auto& t : links) {
      json line = link_record(t);
      line["progress"] = api::transaction_progress(engine, t.id);
      list.push_back(line);
    }
    return code;
  }

  // The records with what the events said of them: why a transaction
  // failed or ended, and a link's address.
  json peer_record(const engine::PeerTransaction& t) {
    json line = record(t, me, device);
    add_reason(line, t.server_id, t.reason);
    if (!t.refusal.empty()) line["refusal"] = t.refusal;
    return line;
  }

  json link_record(const engine::LinkTransaction& t) {
    std::string host, address_template;
    {
      std::lock_guard<std::mutex> lock(mutex);
      host = link_host;
      address_template = link_template;
    }
    json line = record(t, host, address_template);
    add_reason(line, t.server_id);
    return line;
  }

  // Why the transaction `server_id` failed or ended: the latest reason the
  // events gave of it, else `own`, its record's. The events of a
  // transaction the service does not know cannot be told apart from those
  // of any other such transaction, so none is taken for it.
  void add_reason(json& line, const std::string& server_id, const std::string& own = {}) {
    if (!server_id.empty()) {
      std::lock_guard<std::mutex> lock(mutex);
      auto found = reasons.find(server_id);
      if (found != reasons.end()) {
        line["reason"] = found->second;
        return;
      }
    }
    if (!own.empty()) line["reason"] = own;
  }

  std::int32_t wait(const json& c, json& reply) {
    bool any_incoming = !c.contains("id") || c["id"].is_null();
    std::uint32_t id = any_incoming ? 0 : field<std::uint32_t>(c, "id");
    std::string wanted = field<std::string>(c, "state");
    const double seconds =
        std::clamp(field<double>(c, "timeout", default_wait_seconds), 0.0, longest_wait_seconds);
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
    json last;
    // When the wanted state was first seen without its reason.
    const auto never = std::chrono::steady_clock::time_point::max() - reason_grace;
    auto reached = never;
    for (;;) {
      json list = json::array();
      if (transactions(list) == api::status::ok)
        for (const json& t : list) {
          bool chosen = any_incoming ? t["direction"] == "in" : t["id"] == id;
          if (!chosen) continue;
          last = t;
          if (t["state"] == wanted) {
            if (!t.contains("reason") && ends_with_a_reason(wanted) &&
                std::chrono::steady_clock::now() < reached + reason_grace) {
              if (reached == never) reached = std::chrono::steady_clock::now();
              continue;
            }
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

  static bool ends_with_a_reason(const std::string& state) {
    return state == "failed" || state == "canceled" || state == "rejected";
  }

  engine::Engine* engine;
  // This engine's device identifier.
  const std::string device;
  // Guards what the callbacks record for the command thread.
  std::mutex mutex;
  // The latest reason the events gave, by server identifier; none for
  // transactions the service did not know.
  std::map<std::string, std::string> reasons;
  // The account's link host and address template.
  std::string link_host;
  std::string link_template;
  std::atomic<bool> stopping{false};
  std::thread poller;
  // Written by the command thread, read by the callbacks' thread.
  std::atomic<std::uint32_t> me{0};
};

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // Standard input is read on this thread while the callbacks write lines
  // on another: tied to the output, every read would flush it outside the
  // output's lock, in the middle of a line (emit flushes each whole line).
  std::cin.tie(nullptr);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << usage;
      return 0;
    }
    std::cerr << "tolvane-driver: unknown argument '" << argv[i] << "'\n\n" << usage;
    return 2;
  }
  engine::Engine* engine = api::create_engine(true, "", "", "", true, 0);
  if (!engine) {
    std::string reason = api::creation_refusal();
    if (reason.empty()) reason = "the engine could not be created (see the log)";
    std::cerr << "tolvane-driver: " << reason << std::endl;
    emit({{"event", "engine_failed"}, {"error", reason}});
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
    } catch (const json::parse_error& e) {
      emit({{"reply", "error"},
            {"status", api::status::failed},
            {"error", vimo::format_string("the line is not JSON (at byte %s)", e.byte)}});
      continue;
    }
    if (!command.is_object()) {
      emit({{"reply", "error"},
            {"status", api::status::failed},
            {"error", "a command is one JSON object: {\"op\": ...}"}});
      continue;
    }
    if (!driver.run(command)) break;
  }
  driver.stop();
  return 0;
}
