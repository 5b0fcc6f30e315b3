// Event records and problem reports, received by the local service's
// collector.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <boost/filesystem.hpp>

#include "engine/facade/api.hh"
#include "engine/facade/reports.hh"
#include "engine/reports/problem_report.hh"
#include "engine/reports/problem_report_redaction.hh"
#include "engine/run/engine.hh"
#include "local_service.hh"
#include "state_fixture.hh"
#include "vimo/archive/archive.hh"

namespace {

namespace api = engine::api;
namespace bfs = boost::filesystem;
using nlohmann::json;

// Reads back from a local collector what the engine sends as event records and problem reports.
// SetUp points the event and report variables at the collector before making the engine, and the
// control requests run on that engine's scheduler, so get and post need it alive. Tests call the
// facade and then wait in records or reports until enough has arrived. Failures are staged through
// /collector/fault, and the checks compare stored records, document fields, archive members and
// the text of unpacked files.
class Reporting : public engine_test::StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    service = std::make_unique<server::testing::LocalService>();
    service->start();
    ASSERT_NE(0, service->collector_port());
    for (const char* host : {"TOLVANE_EVENTS_HOST", "TOLVANE_REPORT_HOST"})
      vimo::os::setenv(host, "127.0.0.1", true);
    for (const char* port : {"TOLVANE_EVENTS_PORT", "TOLVANE_REPORT_PORT"})
      vimo::os::setenv(port, std::to_string(service->collector_port()), true);
    // The variables must be in place by now: the engine sends account events from its own start,
    // and the first test expects state_created among them.
    engine = api::create_engine(true, "", "", "", true, 0);
    ASSERT_NE(nullptr, engine);
  }
  void TearDown() override {
    // The engine goes before the service, so the collector is still there while the engine shuts
    // down. The check covers a SetUp that stopped before the engine was made.
    if (engine) api::destroy_engine(engine);
    service.reset();
    for (const char* name : {"TOLVANE_EVENTS_HOST", "TOLVANE_REPORT_HOST", "TOLVANE_EVENTS_PORT",
                             "TOLVANE_REPORT_PORT"})
      vimo::os::unsetenv(name);
    StateFixture::TearDown();
  }

  // Control requests run in a coroutine of the engine's scheduler.
  json get(const std::string& path) {
    // mt_run waits for the coroutine and hands back its result, so the captured reference to path
    // stays valid throughout.
    return engine->scheduler.mt_run("control", [&] { return service->control_get(path); });
  }
  void post(const std::string& path, const json& body) {
    engine->scheduler.mt_run("control", [&] { service->control_post(path, body); });
  }

  // The collected records of `family`, once there are at least `count`.
  json records(const std::string& family, std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    json found = json::array();
    while (std::chrono::steady_clock::now() < deadline) {
      // Started afresh each round, because the collector returns its whole list and earlier
      // matches would otherwise be counted twice. After 20 s the records found so far are
      // returned, so callers must check the size themselves.
      found = json::array();
      for (const json& entry : get("/collector/events"))
        if (entry["family"] == family) found.push_back(entry);
      if (found.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return found;
  }

  json reports(std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    json found;
    // Asks at least once and, like records, returns whatever is there when time runs out.
    do {
      found = get("/collector/reports");
      if (found.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return found;
  }

  std::unique_ptr<server::testing::LocalService> service;
  engine::Engine* engine = nullptr;
};

TEST_F(Reporting, EventsReachTheCollectorInOrderAndA500LosesOnlyThatOne) {
  ASSERT_EQ(1, api::report_custom_event(engine, "one", "1", {{"colour", "blue"}}));
  // Waits until "one" has been stored; otherwise the fault set next could strike it instead of
  // "two".
  ASSERT_EQ(1u, records("custom", 1).size());
  post("/collector/fault", {{"status", 500}, {"times", 1}, {"target", "events"}});
  ASSERT_EQ(1, api::report_custom_event(engine, "two", "2", {}));
  ASSERT_EQ(1, api::report_custom_event(
                   engine, "three", "3",
                   {{"password", "hunter2"}, {"where", "https://store/x?X-Amz-Signature=abc"}}));
  ASSERT_EQ(1, api::report_event(engine, 0, {}));
  // Four events were reported and one met the 500, so three are awaited. The last is
  // report_event's number 0, which arrives in the custom family as "tray". Since order is kept,
  // its arrival also shows that "two" was dropped and not merely late.
  json custom = records("custom", 3);
  ASSERT_EQ(3u, custom.size());
  std::vector<std::string> names;
  for (const json& entry : custom) names.push_back(entry["record"]["event"]);
  EXPECT_EQ((std::vector<std::string>{"one", "three", "tray"}), names);

  const json& first = custom[0]["record"];
  // The caller's own pairs become top-level fields of the record, beside those the engine fills
  // in, such as client and device.
  EXPECT_EQ("blue", first["colour"]);
  EXPECT_EQ("1", first["value"]);
  EXPECT_EQ("tolvane", first["client"]);
  EXPECT_EQ(api::device_id(engine), first["device"]);
  EXPECT_EQ("unknown", first["user"]) << "nobody signed in";
  EXPECT_TRUE(first["time"].is_number());
  EXPECT_TRUE(first["user_properties"].is_object());
  EXPECT_TRUE(first["context"]["os_version"].is_string());
  EXPECT_EQ(0, custom[0]["headers"].count("Cookie"));
  EXPECT_NE(std::string::npos,
            custom[0]["headers"]["User-Agent"].get<std::string>().find("tolvane"));

  // Index 1 is "three", as "two" never arrived. The password is masked because of its key, whereas
  // the address keeps everything up to the question mark and loses only its query.
  const json& third = custom[1]["record"];
  EXPECT_EQ(engine::report::redacted_mark, third["password"]);
  EXPECT_EQ("https://store/x?[redacted]", third["where"]);
  // The account events of the engine's start came first, with their family.
  json account = records("account", 1);
  ASSERT_FALSE(account.empty());
  EXPECT_EQ("state_created", account[0]["record"]["event"]);
}

TEST_F(Reporting, AProblemReportCarriesTheAllowedVariablesAndRedactedFiles) {
  vimo::os::setenv("LANG", "C.UTF-8", true);
  vimo::os::setenv("TOLVANE_SECRET_TOKEN", "do-not-send", true);
  bfs::path folder = home / "material";
  // Of this tree only notes.txt may be sent: the users and transactions folders and the passport
  // file have to be left out even though their parent folder was asked for.
  bfs::create_directories(folder / "users" / "me");
  bfs::create_directories(folder / "transactions");
  std::ofstream(folder / "notes.txt") << "line one\npassword=hunter2\n"
                                      << "Cookie: session=abc\n"
                                      << "get https://bob:pw@host/file?sig=1 done\n";
  std::ofstream(folder / "users" / "me" / "sess.dat") << "session secret";
  std::ofstream(folder / "transactions" / "t.json") << "{}";
  std::ofstream(folder / "passport") << "private key";
  std::ofstream(home / "single.txt") << "{\"token\": \"abc\", \"size\": 3}";
  // The log goes in as a snapshot under its own name.
  std::string log_before = vimo::os::getenv("TOLVANE_ENGINE_LOG", "");
  std::ofstream(home / "engine.log") << "signed in, password=hunter2\n";
  vimo::os::setenv("TOLVANE_ENGINE_LOG", (home / "engine.log").string(), true);

  // The last path does not exist; it is passed over and the upload still answers 1. The log is not
  // among the paths, as it is found through the variable set above.
  ASSERT_EQ(1, api::report_upload(engine, "ada", "it broke",
                                  {folder.string(), (home / "single.txt").string(),
                                   (home / "missing.txt").string()}));
  json list = reports(1);
  ASSERT_EQ(1u, list.size());
  const json& report = list[0];
  EXPECT_TRUE(report["archive_error"].is_null()) << report["archive_error"];
  EXPECT_EQ("ada", report["document"]["submitter"]);
  EXPECT_EQ("it broke", report["document"]["comment"]);
  EXPECT_EQ(true, report["document"]["encoded"]);
  std::set<std::string> variables;
  for (const json& entry : report["document"]["env"]) {
    std::string text = entry;
    // Keeps the name only: "LANG=C.UTF-8" becomes "LANG".
    variables.insert(text.substr(0, text.find('=')));
  }
  EXPECT_EQ(1u, variables.count("LANG"));
  EXPECT_EQ(1u, variables.count("TOLVANE_API_PORT"));
  // The TOLVANE_ prefix is not enough to be included: TOLVANE_API_PORT is sent, while this one,
  // set at the top of the test, is not.
  EXPECT_EQ(0u, variables.count("TOLVANE_SECRET_TOKEN"));
  EXPECT_EQ(0u, variables.count("HOME"));

  std::set<std::string> members;
  for (const json& member : report["members"]) {
    std::string name = member;
    // Evens out the archive's spelling, so "./single.txt" and "single.txt" compare alike.
    if (name.compare(0, 2, "./") == 0) name = name.substr(2);
    members.insert(name);
  }
  EXPECT_EQ(1u, members.count("material/notes.txt"));
  EXPECT_EQ(1u, members.count("single.txt"));
  EXPECT_EQ(1u, members.count("engine.log-snapshot"));
  for (const std::string& name : members) {
    // Searching the whole name also catches a bare folder entry such as material/users, not only
    // the files below it.
    EXPECT_EQ(std::string::npos, name.find("users")) << name;
    EXPECT_EQ(std::string::npos, name.find("transactions")) << name;
    EXPECT_EQ(std::string::npos, name.find("passport")) << name;
    EXPECT_EQ(std::string::npos, name.find("missing")) << name;
  }

  bfs::path unpacked = home / "unpacked";
  vimo::archive::extract(report["archive_file"].get<std::string>(), unpacked);
  std::ifstream in((unpacked / "material" / "notes.txt").string());
  std::string notes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each line shows its own rule: plain text stays, a password value and a Cookie header's value
  // are replaced, and an address loses its credentials and its query while the host, the path and
  // the word after it remain.
  EXPECT_EQ(
      "line one\npassword=[redacted]\nCookie: [redacted]\nget https://[redacted]@host/file?"
      "[redacted] done\n",
      notes);
  std::ifstream single_in((unpacked / "single.txt").string());
  std::string single((std::istreambuf_iterator<char>(single_in)), std::istreambuf_iterator<char>());
  // Only the token's value changes; the quotes and the number stay, so the file is still valid
  // JSON.
  EXPECT_EQ("{\"token\": \"[redacted]\", \"size\": 3}", single);
  std::ifstream log_in((unpacked / "engine.log-snapshot").string());
  std::string log((std::istreambuf_iterator<char>(log_in)), std::istreambuf_iterator<char>());
  EXPECT_EQ("signed in, password=[redacted]\n", log);
  if (log_before.empty())
    vimo::os::unsetenv("TOLVANE_ENGINE_LOG");
  else
    vimo::os::setenv("TOLVANE_ENGINE_LOG", log_before, true);
  vimo::os::unsetenv("TOLVANE_SECRET_TOKEN");
}

TEST_F(Reporting, ACrashLeavesTheMarkerAndTheNextStartSendsOneReport) {
  // The marker as the crash guard leaves it (its own tests crash a child
  // for it; a child forked here, beside the engine's threads, could find
  // the logger's lock held for ever).
  std::string marker = (home / "crashed.marker").string();
  {
    // The inner scope closes the stream, so the marker is fully written before send_crash_report
    // looks for it.
    std::ofstream out(marker);
    out << "crashed by signal " << SIGSEGV << "\n";
  }
  ASSERT_TRUE(bfs::exists(marker));

  // A report that is not accepted keeps the marker for the next start.
  post("/collector/fault", {{"status", 500}, {"times", 1}, {"target", "reports"}});
  // The single 500 is enough to make the call fail, so it does not try again by itself; the marker
  // is what carries the report over to a later call.
  EXPECT_EQ(api::status::failed, api::send_crash_report(engine, marker, "after a crash", {}, true));
  EXPECT_TRUE(bfs::exists(marker));
  EXPECT_EQ(0u, get("/collector/reports").size());

  // The same call again, with the fault used up: the report is accepted and only now does the
  // marker go.
  EXPECT_EQ(1, api::send_crash_report(engine, marker, "after a crash", {}, true));
  EXPECT_FALSE(bfs::exists(marker));
  json list = reports(1);
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ("crash", list[0]["document"]["submitter"]);
  // No files were passed, so the marker found in the archive was added by send_crash_report
  // itself, before it deleted the file.
  bool has_marker = false;
  for (const json& member : list[0]["members"])
    has_marker =
        has_marker || member.get<std::string>().find("crashed.marker") != std::string::npos;
  EXPECT_TRUE(has_marker);
  // Without a marker there is nothing to send.
  EXPECT_EQ(1, api::send_crash_report(engine, marker, "", {}, true));
  // Still the one report from before: the call without a marker answered 1 but sent nothing.
  EXPECT_EQ(1u, get("/collector/reports").size());
}

}  // namespace
