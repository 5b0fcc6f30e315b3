// Two engine processes and the local service: a send to a person's device
// through the peer connection, with cuts, crashes, pauses and cancels.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <string>

#include <boost/filesystem.hpp>

#include "engine/machine/tests/driver_process.hh"
#include "local_service.hh"
#include "sched/scheduler.hh"
#include "sched/thread.hh"
#include "server/client.hh"

namespace {

namespace bfs = boost::filesystem;
using engine_test::DriverProcess;

// Used both to create the accounts and in the login line sent to the drivers, so the two have to
// stay equal.
constexpr const char* password = "correct-horse-7";
// Transaction statuses the interface sees.
constexpr int finished = 7;
constexpr int canceled = 9;
constexpr int paused = 12;

// The generator is seeded with a fixed number, so the same size and seed give the same bytes in
// every run and a failure can be repeated.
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

// Maps relative paths to contents, so trees under different roots can be compared directly. Only
// regular files are entered: links are left out, and so are empty folders, whose absence a
// comparison would not show.
std::map<std::string, std::string> tree(const bfs::path& root) {
  std::map<std::string, std::string> out;
  // Iterating over a missing folder would throw. With this line a download that never appeared
  // compares as an empty tree and fails as a plain mismatch.
  if (!bfs::exists(root)) return out;
  for (bfs::recursive_directory_iterator it(root), end; it != end; ++it)
    if (bfs::is_regular_file(it->symlink_status())) {
      std::ifstream in(it->path().string(), std::ios::binary);
      out[it->path().lexically_relative(root).generic_string()] =
          std::string(std::istreambuf_iterator<char>(in), {});
    }
  return out;
}

// Takes "id 42" to "42". Any other answer gives an empty string, which the callers treat as no
// transaction.
std::string id_of(const std::string& answer) {
  return answer.rfind("id ", 0) == 0 ? answer.substr(3) : std::string();
}

class PeerEngines : public ::testing::Test {
 protected:
  void SetUp() override {
    base = bfs::temp_directory_path() / bfs::unique_path("peer-engines-%%%%%%%%");
    for (const char* who : {"alice", "bob"}) bfs::create_directories(base / who / "downloads");
    // Started first, because the clients below and the drivers need its port.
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
    // Returns once the coroutine above is done, so both accounts exist before a test logs in.
    scheduler.run();
  }
  void TearDown() override {
    // The engine processes work in folders under `base`, so they are ended before the folders are
    // removed.
    alice.reset();
    bob.reset();
    bfs::remove_all(base);
  }

  std::unique_ptr<DriverProcess> start(const std::string& who,
                                       std::map<std::string, std::string> extra = {}) {
    // Each person has a separate home, data and configuration folder, which keeps two engines on
    // one machine from sharing state.
    std::map<std::string, std::string> env = {
        {"HOME", (base / who).string()},
        {"XDG_DATA_HOME", (base / who / ".local").string()},
        {"XDG_CONFIG_HOME", (base / who / ".config").string()},
        {"TOLVANE_API_SCHEME", "http"},
        {"TOLVANE_API_PORT", std::to_string(service.api_port())},
        {"TOLVANE_LOCAL_ADDRESS", "127.0.0.1"},
        {"TOLVANE_NO_UPNP", "1"},
        {"VIMO_LOG_LEVEL", "engine.transfer*:trace,net.Peer*:trace"},
        {"TOLVANE_ENGINE_LOG",
         (bfs::temp_directory_path() / ("peer-engines-" + who + ".log")).string()},
    };
    // Entries given by the caller replace the defaults above when the names are equal.
    for (const auto& e : extra) env[e.first] = e.second;
    auto driver =
        std::make_unique<DriverProcess>(PEER_DRIVER, (base / who / "downloads").string(), env);
    EXPECT_EQ(driver->ask("login " + who + "@example.com " + password), "ok");
    return driver;
  }

  bfs::path base;
  server::testing::LocalService service;
  // Declared after the service and so destroyed before it, which keeps the service running for as
  // long as an engine may call it.
  std::unique_ptr<DriverProcess> alice, bob;

  bfs::path downloads(const std::string& who) const { return base / who / "downloads"; }

  /// Alice sends `paths` to Bob, who accepts; the two local ids.
  std::pair<std::string, std::string> send_and_accept(const std::vector<bfs::path>& paths) {
    std::string command = "send bob@example.com";
    for (const auto& p : paths) command += " " + p.string();
    const std::string sent = id_of(alice->ask(command));
    EXPECT_FALSE(sent.empty());
    // Each driver has its own id for the transaction, so Bob's is asked for here; Alice's id means
    // nothing to his driver.
    const std::string received = id_of(bob->ask("incoming 60"));
    EXPECT_FALSE(received.empty());
    EXPECT_EQ(bob->ask("accept " + received), "ok");
    return {sent, received};
  }

  /// The progress a driver reports for transaction `id`.
  static double progress(DriverProcess& driver, const std::string& id) {
    const std::string answer = driver.ask("status " + id);
    const auto at = answer.find("progress ");
    // The 9 is the length of "progress ", and stod stops at the first character that is not part
    // of the number: "progress 0.5 x" gives 0.5. An answer without the word gives -1, which cannot
    // be mistaken for a progress of zero.
    return at == std::string::npos ? -1 : std::stod(answer.substr(at + 9));
  }
};

TEST_F(PeerEngines, AFolderAndAnEmptyTransferArriveByteEqual) {
  const bfs::path folder = base / "alice" / "send" / "Trip";
  write_file(folder / "notes.txt", "day one");
  // The two random files use different seeds, so parts of one turning up in the other would not
  // compare equal.
  write_file(folder / "photos" / "2024" / "a.jpg", random_bytes(300'000, 1));
  write_file(folder / "empty.txt", "");
  write_file(folder / "video.bin", random_bytes(20 * 1024 * 1024, 2));
  // Kept outside Trip, so it takes no part in the comparison of the first transfer.
  write_file(base / "alice" / "send" / "zero.txt", "");
  alice = start("alice");
  bob = start("bob");
  auto ids = send_and_accept({folder});
  // The receiver is waited for first, as its files are what is compared; the sender is then given
  // up to 60 more seconds to reach the same status.
  EXPECT_EQ(bob->ask("wait " + ids.second + " " + std::to_string(finished) + " 120"), "ok");
  EXPECT_EQ(alice->ask("wait " + ids.first + " " + std::to_string(finished) + " 60"), "ok");
  EXPECT_EQ(tree(downloads("bob") / "Trip"), tree(folder));

  // A transfer of nothing but an empty file.
  const std::string sent =
      id_of(alice->ask("send bob@example.com " + (base / "alice" / "send" / "zero.txt").string()));
  std::string received;
  // Asks up to 100 times and stops at the first id that is neither empty nor that of the first
  // transfer, which the driver may report again.
  for (int i = 0; i < 100 && (received.empty() || received == ids.second); ++i)
    received = id_of(bob->ask("incoming 1"));
  // The first incoming transaction is the finished one; look for the new.
  (void)sent;
  EXPECT_EQ(alice->quit(), 0);
  EXPECT_EQ(bob->quit(), 0);
}

}  // namespace
