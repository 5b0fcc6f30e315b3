// Two engine processes and the local service: a send to a person's device
// through the peer connection, with cuts, crashes, pauses and cancels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>

#include <boost/filesystem.hpp>

#include "engine/machine/peer/tests/driver_process.hh"
#include "local_service.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "server/client/client.hh"
#include "server/records/transaction.hh"

namespace {

namespace bfs = boost::filesystem;
using engine_test::DriverProcess;

constexpr const char* password = "correct-horse-7";
// Transaction statuses the interface sees.
constexpr int finished = 7;
constexpr int canceled = 9;
constexpr int paused = 12;

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(random());
  return out;
}

void write_file(const bfs::path& path, const std::string& bytes) {
  bfs::create_directories(path.parent_path());
  std::ofstream(path.string(), std::ios::binary) << bytes;
}

std::map<std::string, std::string> tree(const bfs::path& root) {
  std::map<std::string, std::string> out;
  if (!bfs::exists(root)) return out;
  for (bfs::recursive_directory_iterator it(root), end; it != end; ++it)
    if (bfs::is_regular_file(it->symlink_status())) {
      std::ifstream in(it->path().string(), std::ios::binary);
      out[it->path().lexically_relative(root).generic_string()] =
          std::string(std::istreambuf_iterator<char>(in), {});
    }
  return out;
}

std::string id_of(const std::string& answer) {
  return answer.rfind("id ", 0) == 0 ? answer.substr(3) : std::string();
}

class PeerEngines : public ::testing::Test {
 protected:
  void SetUp() override {
    base = bfs::temp_directory_path() / bfs::unique_path("peer-engines-%%%%%%%%");
    for (const char* who : {"alice", "bob"}) bfs::create_directories(base / who / "downloads");
    service.start();
    sched::Scheduler scheduler;
    new sched::Thread(
        scheduler, "accounts",
        [&] {
          server::Client client("http", "127.0.0.1",
                                static_cast<std::uint16_t>(service.api_port()));
          client.create_account("alice@example.com", "Alice", password, boost::none);
          server::Client other("http", "127.0.0.1", static_cast<std::uint16_t>(service.api_port()));
          other.create_account("bob@example.com", "Bob", password, boost::none);
        },
        true);
    scheduler.run();
  }
  void TearDown() override {
    alice.reset();
    bob.reset();
    // PEER_TEST_KEEP keeps the folders and the engines' logs for a look.
    if (!std::getenv("PEER_TEST_KEEP")) bfs::remove_all(base);
  }

  std::unique_ptr<DriverProcess> start(const std::string& who,
                                       std::map<std::string, std::string> extra = {}) {
    std::map<std::string, std::string> env = {
        {"HOME", (base / who).string()},
        {"XDG_DATA_HOME", (base / who / ".local").string()},
        {"XDG_CONFIG_HOME", (base / who / ".config").string()},
        {"TOLVANE_API_SCHEME", "http"},
        {"TOLVANE_API_PORT", std::to_string(service.api_port())},
        {"TOLVANE_LOCAL_ADDRESS", "127.0.0.1"},
        {"TOLVANE_NO_UPNP", "1"},
        {"TOLVANE_ENGINE_LOG", (base / (who + ".log")).string()},
    };
    for (const auto& e : extra) env[e.first] = e.second;
    auto driver =
        std::make_unique<DriverProcess>(PEER_DRIVER, (base / who / "downloads").string(), env);
    EXPECT_EQ(driver->ask("login " + who + "@example.com " + password), "ok");
    return driver;
  }

  bfs::path base;
  server::testing::LocalService service;
  std::unique_ptr<DriverProcess> alice, bob;

  bfs::path downloads(const std::string& who) const { return base / who / "downloads"; }

  /// Alice sends `paths` to Bob, who accepts; the two local ids.
  std::pair<std::string, std::string> send_and_accept(const std::vector<bfs::path>& paths) {
    std::string command = "send bob@example.com";
    for (const auto& p : paths) command += " " + p.string();
    const std::string sent = id_of(alice->ask(command));
    EXPECT_FALSE(sent.empty());
    const std::string received = id_of(bob->ask("incoming 60"));
    EXPECT_FALSE(received.empty());
    EXPECT_EQ(bob->ask("accept " + received), "ok");
    return {sent, received};
  }

  /// Runs `action` in a coroutine of a scheduler of its own: the service's
  /// control requests suspend.
  static void control(const std::function<void()>& action) {
    sched::Scheduler scheduler;
    new sched::Thread(scheduler, "control", action, true);
    scheduler.run();
  }

  /// The progress a driver reports for transaction `id`.
  static double progress(DriverProcess& driver, const std::string& id) {
    const std::string answer = driver.ask("status " + id);
    const auto at = answer.find("progress ");
    return at == std::string::npos ? -1 : std::stod(answer.substr(at + 9));
  }
};

TEST_F(PeerEngines, AFolderAndAnEmptyTransferArriveByteEqual) {
  const bfs::path folder = base / "alice" / "send" / "Trip";
  write_file(folder / "notes.txt", "day one");
  write_file(folder / "photos" / "2024" / "a.jpg", random_bytes(300'000, 1));
  write_file(folder / "empty.txt", "");
  write_file(folder / "video.bin", random_bytes(20 * 1024 * 1024, 2));
  write_file(base / "alice" / "send" / "zero.txt", "");
  alice = start("alice");
  bob = start("bob");
  auto ids = send_and_accept({folder});
  EXPECT_EQ(bob->ask("wait " + ids.second + " " + std::to_string(finished) + " 120"), "ok");
  EXPECT_EQ(alice->ask("wait " + ids.first + " " + std::to_string(finished) + " 60"), "ok");
  EXPECT_EQ(tree(downloads("bob") / "Trip"), tree(folder));

  // A transfer of nothing but an empty file.
  const std::string sent =
      id_of(alice->ask("send bob@example.com " + (base / "alice" / "send" / "zero.txt").string()));
  const std::string received = id_of(bob->ask("incoming 60 " + ids.second));
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(bob->ask("accept " + received), "ok");
  EXPECT_EQ(bob->ask("wait " + received + " " + std::to_string(finished) + " 60"), "ok");
  EXPECT_EQ(alice->ask("wait " + sent + " " + std::to_string(finished) + " 60"), "ok");
  EXPECT_TRUE(bfs::is_regular_file(downloads("bob") / "zero.txt"));
  EXPECT_EQ(bfs::file_size(downloads("bob") / "zero.txt"), 0u);
  EXPECT_EQ(alice->quit(), 0);
  EXPECT_EQ(bob->quit(), 0);
}

// Slow enough on loopback to be cut in the middle: one reader of small
// blocks.
const std::map<std::string, std::string> slow_receiver = {{"TOLVANE_PEER_READERS", "1"},
                                                          {"TOLVANE_PEER_BLOCK_SIZE", "65536"}};
constexpr std::size_t big = 96 * 1024 * 1024;

/// Waits until the driver reports progress past `share` for `id`.
bool wait_progress(DriverProcess& driver, const std::string& id, double share) {
  for (int i = 0; i < 2000; ++i) {
    const std::string answer = driver.ask("status " + id);
    const auto at = answer.find("progress ");
    if (at != std::string::npos && std::stod(answer.substr(at + 9)) > share) return true;
    ::usleep(20'000);
  }
  return false;
}

TEST_F(PeerEngines, KilledSenderAndReceiverRestartAndFinishByteEqual) {
  const std::string bytes = random_bytes(big, 3);
  write_file(base / "alice" / "send" / "big.bin", bytes);
  alice = start("alice");
  bob = start("bob", slow_receiver);
  auto ids = send_and_accept({base / "alice" / "send" / "big.bin"});
  ASSERT_TRUE(wait_progress(*bob, ids.second, 0.05));
  // The sender dies mid-file and starts again with the same folders.
  alice->kill();
  alice = start("alice");
  ASSERT_TRUE(wait_progress(*bob, ids.second, 0.1));
  // Then the receiver, which goes on at its recorded offsets.
  bob->kill();
  bob = start("bob");
  const std::string again = id_of(bob->ask("incoming 60"));
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(bob->ask("wait " + again + " " + std::to_string(finished) + " 240", 250), "ok");
  std::ifstream in((downloads("bob") / "big.bin").string(), std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == bytes);
  EXPECT_EQ(tree(downloads("bob")).size(), 1u) << "a partial file stayed";
}

TEST_F(PeerEngines, PauseAndResumeThenCancelFromEitherSide) {
  write_file(base / "alice" / "send" / "big.bin", random_bytes(big, 4));
  alice = start("alice");
  bob = start("bob", slow_receiver);
  auto ids = send_and_accept({base / "alice" / "send" / "big.bin"});
  ASSERT_TRUE(wait_progress(*bob, ids.second, 0.05));
  EXPECT_EQ(bob->ask("pause " + ids.second), "ok");
  EXPECT_EQ(bob->ask("wait " + ids.second + " " + std::to_string(paused) + " 30"), "ok");
  // The sender hears of the pause from the service and pauses too.
  EXPECT_EQ(alice->ask("wait " + ids.first + " " + std::to_string(paused) + " 30"), "ok");
  EXPECT_EQ(bob->ask("resume " + ids.second), "ok");
  ASSERT_TRUE(wait_progress(*bob, ids.second, 0.2));
  // The sender cancels: both ends end canceled.
  EXPECT_EQ(alice->ask("cancel " + ids.first), "ok");
  EXPECT_EQ(alice->ask("wait " + ids.first + " " + std::to_string(canceled) + " 30"), "ok");
  EXPECT_EQ(bob->ask("wait " + ids.second + " " + std::to_string(canceled) + " 30"), "ok");

  // The recipient cancels another.
  const std::string sent =
      id_of(alice->ask("send bob@example.com " + (base / "alice" / "send" / "big.bin").string()));
  const std::string received = id_of(bob->ask("incoming 60 " + ids.second));
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(bob->ask("accept " + received), "ok");
  ASSERT_TRUE(wait_progress(*bob, received, 0.05));
  EXPECT_EQ(bob->ask("cancel " + received), "ok");
  EXPECT_EQ(bob->ask("wait " + received + " " + std::to_string(canceled) + " 30"), "ok");
  EXPECT_EQ(alice->ask("wait " + sent + " " + std::to_string(canceled) + " 30"), "ok");
}

// The service applies the acceptance but its answer cannot be read: one
// bad answer decides nothing, the acceptance is told again and the
// transfer finishes on both ends.
TEST_F(PeerEngines, AnAnswerThatCannotBeReadDecidesNothing) {
  write_file(base / "alice" / "send" / "a.bin", random_bytes(2 * 1024 * 1024, 5));
  alice = start("alice");
  bob = start("bob");
  const std::string sent =
      id_of(alice->ask("send bob@example.com " + (base / "alice" / "send" / "a.bin").string()));
  const std::string received = id_of(bob->ask("incoming 60"));
  ASSERT_FALSE(received.empty());
  control([&] {
    service.script({{"route", "transaction_update_path"},
                    {"apply", true},
                    {"body", "<html>not an answer</html>"},
                    {"times", 1}});
  });
  EXPECT_EQ(bob->ask("accept " + received), "ok");
  EXPECT_EQ(bob->ask("wait " + received + " " + std::to_string(finished) + " 90"), "ok");
  EXPECT_EQ(alice->ask("wait " + sent + " " + std::to_string(finished) + " 60"), "ok");
  EXPECT_EQ(tree(downloads("bob")).size(), 1u);
}

// The recipient has every byte, but its end report does not get through
// (the service is busy for the recipient's account until the sender has
// canceled); meanwhile the sender cancels. The service refuses the late
// report (the transaction is over), and the recipient ends as the service's
// record says: both ends and the service agree on canceled.
TEST_F(PeerEngines, AnEndReportTheServiceRefusesEndsAsItsRecordSays) {
  write_file(base / "alice" / "send" / "a.bin", random_bytes(4 * 1024 * 1024, 6));
  alice = start("alice");
  bob = start("bob", slow_receiver);
  auto ids = send_and_accept({base / "alice" / "send" / "a.bin"});
  ASSERT_TRUE(wait_progress(*bob, ids.second, 0.01)) << "the acceptance landed";
  control([&] {
    service.script({{"route", "transaction_update_path"},
                    {"login", "bob@example.com"},
                    {"status", 503},
                    {"body", "busy"},
                    {"times", 0}});
  });
  // The recipient's status updates after the acceptance: its end report.
  const std::string end_report = "\"mode\":" + std::to_string(server::status_finished);
  bool tried = false;
  for (int i = 0; i < 600 && !tried; ++i) {
    control([&] {
      for (const nlohmann::json& request : service.requests())
        if (request.value("route", "") == "transaction_update_path" &&
            request.value("body", "").find(end_report) != std::string::npos)
          tried = true;
    });
    if (!tried) ::usleep(100'000);
  }
  ASSERT_TRUE(tried) << "the recipient never reported its end";
  EXPECT_EQ(alice->ask("cancel " + ids.first), "ok");
  EXPECT_EQ(alice->ask("wait " + ids.first + " " + std::to_string(canceled) + " 30"), "ok");
  control([&] { service.control_delete("/script"); });
  EXPECT_EQ(bob->ask("wait " + ids.second + " " + std::to_string(canceled) + " 120"), "ok");
}

// Both ends of an offer that waits for its recipient read nothing from the
// service meanwhile (a thousand waiting offers would read it a thousand
// times over); a change the service pushes reaches the other end at once.
TEST_F(PeerEngines, AWaitingOfferReadsNoRecordAndHearsAPushAtOnce) {
  write_file(base / "alice" / "send" / "a.txt", "waiting");
  alice = start("alice");
  bob = start("bob");
  const std::string sent =
      id_of(alice->ask("send bob@example.com " + (base / "alice" / "send" / "a.txt").string()));
  const std::string received = id_of(bob->ask("incoming 60"));
  ASSERT_FALSE(received.empty());
  control([&] { service.reset(); });
  // A window, not a wait for an event: the ends that read the record read
  // it first after 2 s, then every few seconds.
  ::sleep(8);
  int reads = 0;
  control([&] { reads = service.hits("peer_transaction_path"); });
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(alice->ask("cancel " + sent), "ok");
  EXPECT_EQ(bob->ask("wait " + received + " " + std::to_string(canceled) + " 10"), "ok");
}

// File names are bytes: a folder holding names that are not UTF-8 or hold
// a control character arrives with those names as sent; a chosen file
// whose own name is not UTF-8 is refused before anything is made, naming it.
TEST_F(PeerEngines, NamesThatAreNotTextArriveAsSentOrAreRefusedUpFront) {
  const bfs::path folder = base / "alice" / "send" / "Names";
  write_file(folder / "caf\xe9.txt", "latin-1");
  write_file(folder / "tab\there", "tab");
  write_file(folder / "\xff" / "inner", "inner");
  write_file(base / "alice" / "send" / "na\xefve.txt", "alone");
  alice = start("alice");
  bob = start("bob");
  auto ids = send_and_accept({folder});
  EXPECT_EQ(bob->ask("wait " + ids.second + " " + std::to_string(finished) + " 60"), "ok");
  EXPECT_EQ(alice->ask("wait " + ids.first + " " + std::to_string(finished) + " 60"), "ok");
  EXPECT_EQ(tree(downloads("bob") / "Names"), tree(folder));
  const std::string refused =
      alice->ask("send bob@example.com " + (base / "alice" / "send" / "na\xefve.txt").string());
  EXPECT_EQ(refused.rfind("error ", 0), 0u) << refused;
  EXPECT_NE(refused.find("na\xef\xbf\xbdve.txt cannot be sent"), std::string::npos) << refused;
}

}  // namespace
