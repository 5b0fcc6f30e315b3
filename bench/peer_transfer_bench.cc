// Two engine processes on loopback, through the local service: one folder
// sent from one to the other through the peer connection, timed from the
// send request until the receiver reports the transaction finished (its
// last byte renamed into place). Prints the throughput, the CPU seconds of
// each side in that time (and apart, those of its start and sign-in), and
// each side's peak resident memory.
//
//     peer_transfer_bench DATA_DIR [folder|file|small|files-N|prepare]
//
// DATA_DIR holds what is sent (made once when missing: BIG_FILES files of
// BIG_MIB MiB and SMALL_FILES files of 4 KiB in big/ and small/, one file
// of ONE_MIB MiB in one/, random bytes; 4, 1024, 1000 and 2048 by
// default). "folder" (the default) sends big/ and small/, "file" the one
// large file, "small" the small files; "files-N" a folder of N files of
// 4 KiB in subfolders of 1,000 (made in DATA_DIR/files-N the first time it
// is asked for); "prepare" only makes the data ("prepare files-N" that
// folder).
// PEER_BENCH_DRIVER names another engine driver to run on both sides (a
// copy built from another commit, to time two builds side by side);
// PEER_BENCH_SENDER_DRIVER and PEER_BENCH_RECEIVER_DRIVER name one for
// one side only (two versions sending to each other).
// Run by hand (see peer_transfer_side_by_side.sh), not by CI.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>

#include <boost/filesystem.hpp>

#include "engine/machine/peer/tests/driver_process.hh"
#include "engine/machine/transaction_machine.hh"
#include "local_service.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "server/client/client.hh"

namespace bfs = boost::filesystem;

namespace {

constexpr const char* password = "bench-password-1";

std::size_t setting(const char* name, std::size_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::stoul(text) : fallback;
}

void fill(std::mt19937_64& random, const bfs::path& file, std::size_t mib) {
  std::vector<std::uint64_t> chunk(1 << 17);
  std::ofstream out(file.string(), std::ios::binary);
  for (std::size_t m = 0; m < mib; ++m) {
    for (auto& w : chunk) w = random();
    out.write(reinterpret_cast<const char*>(chunk.data()), 1 << 20);
  }
}

void make_data(const bfs::path& folder) {
  std::mt19937_64 random(42);
  if (!bfs::exists(folder / "done")) {
    bfs::create_directories(folder / "big");
    bfs::create_directories(folder / "small");
    for (std::size_t i = 0; i < setting("BIG_FILES", 4); ++i)
      fill(random, folder / "big" / ("file" + std::to_string(i)), setting("BIG_MIB", 1024));
    std::vector<std::uint64_t> chunk(512);
    for (std::size_t i = 0; i < setting("SMALL_FILES", 1000); ++i) {
      std::ofstream out((folder / "small" / ("s" + std::to_string(i))).string(), std::ios::binary);
      for (auto& w : chunk) w = random();
      out.write(reinterpret_cast<const char*>(chunk.data()), 4096);
    }
    std::ofstream(folder / "done");
  }
  // Made apart: data folders of earlier runs lack it.
  if (!bfs::exists(folder / "one-done")) {
    bfs::create_directories(folder / "one");
    fill(random, folder / "one" / "large", setting("ONE_MIB", 2048));
    std::ofstream(folder / "one-done");
  }
}

// N files of 4 KiB in subfolders of a thousand each, made once: the shape
// of a large folder a person sends (a photo library, a source tree).
void make_files(const bfs::path& folder, std::size_t count) {
  if (bfs::exists(folder / "done")) return;
  std::mt19937_64 random(count);
  std::vector<std::uint64_t> chunk(512);
  for (std::size_t i = 0; i < count; ++i) {
    const bfs::path sub = folder / "files" / ("d" + std::to_string(i / 1000));
    if (i % 1000 == 0) bfs::create_directories(sub);
    std::ofstream out((sub / ("f" + std::to_string(i))).string(), std::ios::binary);
    for (auto& w : chunk) w = random();
    out.write(reinterpret_cast<const char*>(chunk.data()), 4096);
  }
  std::ofstream(folder / "done");
}

// `to` made with the folders of `from` and hard links to its files.
void link_tree(const bfs::path& from, const bfs::path& to) {
  bfs::create_directories(to);
  for (bfs::recursive_directory_iterator it(from), end; it != end; ++it) {
    const bfs::path target = to / it->path().lexically_relative(from);
    if (bfs::is_directory(it->status()))
      bfs::create_directories(target);
    else
      bfs::create_hard_link(it->path(), target);
  }
}

// The count of a "files-N" case, or 0 for another case.
std::size_t files_case(const std::string& mode) {
  if (mode.rfind("files-", 0) != 0) return 0;
  const std::string digits = mode.substr(6);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoul(digits);
}

// utime + stime of a process, in seconds, and its peak resident KiB.
std::pair<double, long> usage(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 15 && stat >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  long peak = 0;
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6));
  return {ticks / static_cast<double>(::sysconf(_SC_CLK_TCK)), peak};
}

std::uint64_t bytes_below(const bfs::path& root, std::size_t& files) {
  std::uint64_t sum = 0;
  files = 0;
  for (bfs::recursive_directory_iterator it(root), end; it != end; ++it)
    if (bfs::is_regular_file(it->status())) {
      sum += bfs::file_size(it->path());
      ++files;
    }
  return sum;
}

bool same_tree(const bfs::path& a, const bfs::path& b) {
  // One pair of buffers for every file: a folder of a million small files
  // must not cost a million fresh megabytes.
  std::vector<char> p(1 << 20), q(1 << 20);
  for (bfs::recursive_directory_iterator it(a), end; it != end; ++it) {
    if (!bfs::is_regular_file(it->status())) continue;
    const bfs::path other = b / it->path().lexically_relative(a);
    std::ifstream x(it->path().string(), std::ios::binary), y(other.string(), std::ios::binary);
    while (x && y) {
      x.read(p.data(), p.size());
      y.read(q.data(), q.size());
      if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
        return false;
    }
    if (x.good() != y.good()) return false;
  }
  return true;
}

int run(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: peer_transfer_bench DATA_DIR [folder|file|small|files-N|prepare]\n";
    return 2;
  }
  const bfs::path data = bfs::absolute(argv[1]);
  const std::string mode = argc > 2 ? argv[2] : "folder";
  const std::size_t count = files_case(mode);
  // Where the parts of the case's folder come from.
  bfs::path source = data;
  std::vector<const char*> parts;
  // "prepare files-N" only makes that folder.
  if (mode == "prepare" && argc > 3 && files_case(argv[3])) {
    make_files(data / argv[3], files_case(argv[3]));
    return 0;
  }
  if (count) {
    source = data / mode;
    make_files(source, count);
    parts = {"files"};
  } else {
    make_data(data);
    if (mode == "prepare") return 0;
    if (mode == "folder")
      parts = {"big", "small"};
    else if (mode == "file")
      parts = {"one"};
    else if (mode == "small")
      parts = {"small"};
    else {
      std::cerr << "unknown case " << mode << "\n";
      return 2;
    }
  }
  const bfs::path work = bfs::temp_directory_path() / bfs::unique_path("peer-bench-%%%%%%%%");
  const bfs::path folder = work / "send" / "folder";
  bfs::create_directories(folder);
  // The folder to send: hard links to the data, so nothing is copied.
  for (const char* part : parts) link_tree(source / part, folder / part);
  std::size_t files = 0;
  const std::uint64_t bytes = bytes_below(folder, files);
  for (const char* who : {"alice", "bob"}) bfs::create_directories(work / who / "downloads");

  server::testing::LocalService service;
  service.start();
  {
    sched::Scheduler scheduler;
    new sched::Thread(
        scheduler, "accounts",
        [&] {
          for (const char* who : {"alice", "bob"}) {
            server::Client client("http", "127.0.0.1",
                                  static_cast<std::uint16_t>(service.api_port()));
            client.create_account(std::string(who) + "@example.com", who, password, boost::none);
          }
        },
        true);
    scheduler.run();
  }
  const auto start_engine = [&](const std::string& who) {
    std::map<std::string, std::string> env = {
        {"HOME", (work / who).string()},
        {"XDG_DATA_HOME", (work / who / ".local").string()},
        {"XDG_CONFIG_HOME", (work / who / ".config").string()},
        {"TOLVANE_API_SCHEME", "http"},
        {"TOLVANE_API_PORT", std::to_string(service.api_port())},
        {"TOLVANE_LOCAL_ADDRESS", "127.0.0.1"},
        {"TOLVANE_NO_UPNP", "1"},
        {"TOLVANE_ENGINE_LOG", (work / (who + ".log")).string()},
    };
    // A side of its own may run yet another (an old sender with a new
    // receiver, say).
    const char* side =
        std::getenv(who == "alice" ? "PEER_BENCH_SENDER_DRIVER" : "PEER_BENCH_RECEIVER_DRIVER");
    const char* other = side && *side ? side : std::getenv("PEER_BENCH_DRIVER");
    auto driver = std::make_unique<engine_test::DriverProcess>(
        other && *other ? other : PEER_DRIVER, (work / who / "downloads").string(), env);
    if (driver->ask("login " + who + "@example.com " + password) != "ok")
      throw std::runtime_error(who + " did not sign in");
    return driver;
  };
  auto alice = start_engine("alice");
  auto bob = start_engine("bob");
  // The transfer's CPU is counted from here: an engine's start and sign-in
  // come once a session, not once a transfer (the references' processes
  // are counted the same way, from the transfer's start).
  const auto sender_start = usage(alice->pid());
  const auto receiver_start = usage(bob->pid());

  const auto begin = std::chrono::steady_clock::now();
  const std::string sent = alice->ask("send bob@example.com " + folder.string(), 600).substr(3);
  const auto since = [&begin] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  };
  const double registered = since();
  const std::string received = bob->ask("incoming 600", 660).substr(3);
  const double offered = since();
  bob->ask("accept " + received);
  // Asked a few seconds at a time: a transfer that ended otherwise (its
  // download folder removed under it, say) ends the run at once.
  std::string finished;
  for (int waited = 0; waited < 3600; waited += 5) {
    finished = bob->ask("wait " + received + " " +
                            std::to_string(engine::machine::transaction_state::finished) + " 5",
                        60);
    if (finished.rfind("timeout status ", 0) != 0) break;
    const int status = std::stoi(finished.substr(15));
    namespace state = engine::machine::transaction_state;
    if (status == state::failed || status == state::canceled || status == state::rejected) break;
  }
  const double seconds = since();
  const auto sender = usage(alice->pid());
  const auto receiver = usage(bob->pid());
  const bool equal = same_tree(folder, work / "bob" / "downloads" / "folder");
  std::printf("tolvane %s: %zu files, %.0f MB in %.2f s: %.1f MB/s, %.0f files/s%s%s\n",
              mode == "small" ? "small files" : mode.c_str(), files, bytes / 1e6, seconds,
              bytes / 1e6 / seconds, files / seconds, finished == "ok" ? "" : " (not finished)",
              equal ? "" : " (NOT byte-equal)");
  std::printf(
      "cpu seconds: sender %.2f, receiver %.2f; receiver peak RSS %.1f MiB; sender peak RSS "
      "%.1f MiB\n",
      sender.first - sender_start.first, receiver.first - receiver_start.first,
      receiver.second / 1024.0, sender.second / 1024.0);
  std::printf("cpu seconds of the start and sign-in before it: sender %.2f, receiver %.2f\n",
              sender_start.first, receiver_start.first);
  std::printf("phases: sent %.2f s, offered %.2f s, finished %.2f s\n", registered, offered,
              seconds);
  alice->quit();
  bob->quit();
  if (!std::getenv("BENCH_KEEP")) bfs::remove_all(work);
  return finished == "ok" && equal ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Caught here so that what a failed run started (the local service, the
  // two engines) is stopped on the way out.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "peer_transfer_bench: %s\n", e.what());
    return 1;
  }
}
