// The HTTP client beside libcurl in the same process, both against a local
// nginx (Debian's nginx-light) that the benchmark starts on a loopback port
// with a configuration of its own and stops by its PID:
//   - a 64 MiB download, read through the request's stream (libcurl's
//     reference: an easy handle whose write callback discards the bytes)
//     and taken whole with `response()` (libcurl's reference keeps the
//     bytes in memory that it doubles as it grows);
//   - 2,000 small GETs over 8 connections (8 coroutines on one scheduler);
//     libcurl's reference is one multi handle driving 8 easy handles.
//
//   build/bench/http_bench                      Google Benchmark runs
//   build/bench/http_bench --side-by-side=9     alternating rounds, ratios
//   build/bench/http_bench --only=small:20      one side alone (stream,
//       whole, small, each also with -libcurl), each run's time, CPU and
//       waits, for strace and perf
//
// Ratios are ours over libcurl's time (1.0 is as fast, above is slower).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "http/request/request.hh"
#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "sched/sync/scope.hh"

// Runs the same three workloads through http::Request and through libcurl, against an nginx child
// process that starts at the first request for a URL and ends with the program. Each workload is a
// plain function that does one complete run and checks the sizes it received, so a failed transfer
// can't pass for a fast one. Three drivers call these functions: Google Benchmark, side_by_side
// with alternating rounds, and only for a single side. main picks the driver from the arguments.
extern char** environ;

namespace {

constexpr std::size_t large_size = 64 * 1024 * 1024;
constexpr std::size_t small_size = 100;
constexpr int small_requests = 2000;
// Must divide small_requests evenly: ours_small gives each worker 2000 / 8 = 250 requests and then
// checks that exactly 2000 were done.
constexpr int connections = 8;

// Binds to port 0, which lets the kernel choose an unused port, and reads the choice back with
// getsockname. The socket is closed again so that nginx can bind the port itself.
int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

// Probes by connecting: on loopback a port without a listener refuses at once, so the constructor
// can call this in a short polling loop.
bool accepts(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool const ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return ok;
}

// Nginx is nginx-light in the foreground, one worker, sendfile on, serving
// two files from a temporary directory.
class Nginx {
 public:
  Nginx() {
    char dir_template[] = "/tmp/http_bench_XXXXXX";
    if (!::mkdtemp(dir_template)) throw std::runtime_error("mkdtemp failed");
    dir_ = dir_template;
    // The worker may run as another user: it must read what it serves.
    ::chmod(dir_.c_str(), 0755);
    ::mkdir((dir_ + "/www").c_str(), 0755);
    write_file("/www/large", large_size);
    write_file("/www/small", small_size);
    // Needed before the configuration is written, since the listen line contains it.
    port_ = free_port();
    std::ofstream conf(dir_ + "/nginx.conf");
    // "daemon off" keeps nginx as our direct child, so that pid_ is the process to signal and to
    // wait for. The temporary paths all lie in the scratch directory, so nginx needs no write
    // access to system directories. The limit of 100000 requests per connection is far above the
    // 250 that one of the 8 connections carries on average in a run, so nginx doesn't close
    // connections in the middle of the small GETs.
    conf << "daemon off;\nworker_processes 1;\npid " << dir_ << "/nginx.pid;\nerror_log " << dir_
         << "/error.log;\nevents { worker_connections 1024; }\nhttp {\n  access_log off;\n"
         << "  sendfile on;\n  tcp_nopush on;\n  tcp_nodelay on;\n  keepalive_requests 100000;\n"
         << "  client_body_temp_path " << dir_ << "/body;\n  proxy_temp_path " << dir_
         << "/proxy;\n  fastcgi_temp_path " << dir_ << "/fastcgi;\n  uwsgi_temp_path " << dir_
         << "/uwsgi;\n  scgi_temp_path " << dir_
         << "/scgi;\n  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << dir_
         << "/www;\n  }\n}\n";
    // Flushes the configuration to disk; nginx reads it as soon as it is spawned.
    conf.close();
    std::string const file = dir_ + "/nginx.conf";
    // The -e option covers messages that nginx logs before it has read the error_log line of the
    // configuration.
    std::vector<std::string> args{"nginx", "-p", dir_, "-c", file, "-e", dir_ + "/error.log"};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go away before the spawn.
    // The null pointer marks the end of the list.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Searches PATH for nginx, and returns an error number directly instead of setting errno.
    if (::posix_spawnp(&pid_, "nginx", nullptr, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("unable to start nginx (Debian nginx-light, see scripts/setup)");
    // Waits up to about 2 seconds, 200 tries 10 ms apart, and stops at the first connection that
    // succeeds.
    for (int i = 0; i < 200 && !accepts(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!accepts(port_)) throw std::runtime_error("nginx does not accept on its port");
  }

  ~Nginx() {
    // kill with a PID of 0 would signal our own process group, hence the guard. SIGQUIT asks nginx
    // for a graceful shutdown.
    if (pid_ > 0) {
      ::kill(pid_, SIGQUIT);
      // Waiting reaps the child and makes sure that it has ended before its directory is removed
      // below.
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::system(("rm -rf " + dir_).c_str());
  }

  std::string url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }

 private:
  void write_file(const std::string& name, std::size_t size) {
    std::string bytes(size, '\0');
    // A xorshift generator with a fixed seed, so the files hold the same bytes in every run. The
    // seed must not be zero, because the shifts and XORs would then yield zeros forever.
    std::uint64_t x = 88172645463325252ull;
    for (auto& c : bytes) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      c = static_cast<char>(x);
    }
    std::ofstream(dir_ + name, std::ios::binary).write(bytes.data(), bytes.size());
  }

  std::string dir_;
  int port_ = 0;
  pid_t pid_ = 0;
};

Nginx& nginx() {
  // Constructed on first use and destroyed at normal exit, which stops the server. Runs that
  // follow share the one server.
  static Nginx instance;
  return instance;
}

// Each run gets a scheduler of its own, so its setup and teardown count in the measured time, as
// the creation and cleanup of the handles do on libcurl's side.
void run_coroutine(const std::function<void()>& action) {
  sched::Scheduler scheduler;
  new sched::Thread(scheduler, "bench", action, true);
  scheduler.run();
}

void check(bool ok, const char* what) {
  if (!ok) {
    // std::exit still destroys static objects, so a failed check also stops nginx and removes its
    // directory.
    std::fprintf(stderr, "http_bench: %s\n", what);
    std::exit(1);
  }
}

/*-----.
| Ours |
`-----*/

void ours_large_stream() {
  run_coroutine([] {
    http::Request::Configuration conf;
    conf.response_limit = large_size;
    http::Request request(nginx().url("large"), http::GET, conf);
    // Static, so that these 64 KiB don't lie on the coroutine's stack. The contents are never
    // looked at.
    static char block[1 << 16];
    std::size_t total = 0;
    // A read that gets fewer bytes than asked for turns false but still leaves its count in
    // gcount, so both are tested. A body of 70000 bytes would give 65536 with true, then 4464 with
    // false, which still count, then 0, which ends the loop.
    while (request.read(block, sizeof block) || request.gcount())
      total += static_cast<std::size_t>(request.gcount());
    check(total == large_size && request.status() == 200, "short download");
  });
}

void ours_large_whole() {
  run_coroutine([] {
    http::Request::Configuration conf;
    conf.response_limit = large_size;
    http::Request request(nginx().url("large"), http::GET, conf);
    check(request.response().size() == large_size && request.status() == 200, "short download");
  });
}

void ours_small() {
  run_coroutine([] {
    std::string const url = nginx().url("small");
    sched::Scope scope;
    // A plain int is enough: the coroutines share one scheduler and the increment has no point at
    // which another could run.
    int done = 0;
    for (int worker = 0; worker < connections; ++worker)
      scope.run_background("client", [&] {
        for (int i = 0; i < small_requests / connections; ++i) {
          // A new Request for each GET, so its construction is part of the time; curl_small reuses
          // its 8 easy handles instead.
          http::Request request(url, http::GET);
          check(request.response().size() == small_size, "short answer");
          ++done;
        }
      });
    // The coroutines hold url and done by reference, so all of them must finish before this
    // function returns.
    scope.wait();
    check(done == small_requests, "requests lost");
  });
}

/*---------.
| libcurl  |
`---------*/

std::size_t discard(char*, std::size_t size, std::size_t count, void* total) {
  *static_cast<std::size_t*>(total) += size * count;
  // libcurl takes any other value than the number of bytes offered as a write error and aborts the
  // transfer.
  return size * count;
}

void curl_large() {
  std::size_t total = 0;
  CURL* easy = curl_easy_init();
  // libcurl copies the URL, so the temporary string may go away after this call.
  curl_easy_setopt(easy, CURLOPT_URL, nginx().url("large").c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &total);
  check(curl_easy_perform(easy) == CURLE_OK && total == large_size, "libcurl download failed");
  curl_easy_cleanup(easy);
}

// The body kept in memory, as libcurl's own example does it, with the
// storage doubled as it grows.
struct Kept {
  // Grown by keep and freed by curl_large_kept. It starts null, which realloc treats like malloc.
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

std::size_t keep(char* data, std::size_t size, std::size_t count, void* user) {
  auto& kept = *static_cast<Kept*>(user);
  std::size_t const n = size * count;
  if (kept.size + n > kept.capacity) {
    // Doubling keeps the number of copies low, and the max covers a chunk larger than the doubled
    // storage, as at the start. With chunks of 16384 bytes the capacity goes from 0 to 16384, to
    // 32768, then to 65536 at the third chunk, where 49152 are needed.
    kept.capacity = std::max(2 * kept.capacity, kept.size + n);
    kept.data = static_cast<char*>(std::realloc(kept.data, kept.capacity));
  }
  std::memcpy(kept.data + kept.size, data, n);
  kept.size += n;
  return n;
}

void curl_large_kept() {
  Kept kept;
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, nginx().url("large").c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &kept);
  check(curl_easy_perform(easy) == CURLE_OK && kept.size == large_size, "libcurl download failed");
  curl_easy_cleanup(easy);
  // The handle doesn't own this storage, so it is freed separately, and within the timed run.
  std::free(kept.data);
}

// Drives 8 easy handles from one thread through a multi handle. A handle that finishes is put back
// at once for the next GET until 2000 have been started, so up to 8 are in flight, and the loop
// ends when 2000 are done.
void curl_small() {
  std::string const url = nginx().url("small");
  CURLM* multi = curl_multi_init();
  std::vector<CURL*> easies(connections);
  // Sized up front and never resized: the handles keep pointers to its elements.
  std::vector<std::size_t> totals(connections);
  int started = 0;
  int done = 0;
  for (int i = 0; i < connections; ++i) {
    easies[i] = curl_easy_init();
    curl_easy_setopt(easies[i], CURLOPT_URL, url.c_str());
    curl_easy_setopt(easies[i], CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easies[i], CURLOPT_WRITEDATA, &totals[i]);
    curl_easy_setopt(easies[i], CURLOPT_PRIVATE, &totals[i]);
    curl_multi_add_handle(multi, easies[i]);
    ++started;
  }
  // started counts the transfers handed to the multi handle and done those finished; started -
  // done are in flight.
  while (done < small_requests) {
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      check(message->data.result == CURLE_OK, "libcurl GET failed");
      ++done;
      // Copied out first, because removing the handle invalidates the message.
      CURL* easy = message->easy_handle;
      curl_multi_remove_handle(multi, easy);
      if (started < small_requests) {
        // A finished handle has to be removed and added again to run once more. It keeps its
        // options, and the connection stays in the multi handle's pool, so the next GET can reuse
        // it.
        curl_multi_add_handle(multi, easy);
        ++started;
      }
    }
    // Sleeps until a socket has activity, for at most 1000 ms, instead of spinning on
    // curl_multi_perform. Skipped after the last answer, when there is nothing left to wait for.
    if (done < small_requests) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  std::size_t total = 0;
  for (int i = 0; i < connections; ++i) {
    total += totals[i];
    // By now each easy handle has been removed from the multi handle, so they can be freed first
    // and the multi handle last.
    curl_easy_cleanup(easies[i]);
  }
  curl_multi_cleanup(multi);
  // 2000 answers of 100 bytes make 200000 bytes over all handles.
  check(total == small_requests * small_size, "libcurl answers short");
}

/*-------------------.
| Google Benchmark   |
`-------------------*/

void BM_LargeDownloadStream(benchmark::State& state) {
  for (auto _ : state) ours_large_stream();
  state.SetBytesProcessed(state.iterations() * large_size);
}
// Wall time matters here: much of a download is spent waiting for nginx, whose work doesn't show
// in this process's CPU time.
BENCHMARK(BM_LargeDownloadStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargeDownloadWhole(benchmark::State& state) {
  for (auto _ : state) ours_large_whole();
  state.SetBytesProcessed(state.iterations() * large_size);
}
BENCHMARK(BM_LargeDownloadWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargeDownloadLibcurl(benchmark::State& state) {
  for (auto _ : state) curl_large();
  state.SetBytesProcessed(state.iterations() * large_size);
}
BENCHMARK(BM_LargeDownloadLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargeDownloadLibcurlKept(benchmark::State& state) {
  for (auto _ : state) curl_large_kept();
  state.SetBytesProcessed(state.iterations() * large_size);
}
BENCHMARK(BM_LargeDownloadLibcurlKept)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmallRequests(benchmark::State& state) {
  for (auto _ : state) ours_small();
  // Counts GETs, so the report shows requests per second.
  state.SetItemsProcessed(state.iterations() * small_requests);
}
BENCHMARK(BM_SmallRequests)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmallRequestsLibcurl(benchmark::State& state) {
  for (auto _ : state) curl_small();
  state.SetItemsProcessed(state.iterations() * small_requests);
}
BENCHMARK(BM_SmallRequestsLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime();

/*--------------.
| Side by side  |
`--------------*/

double cpu_seconds() {
  // RUSAGE_SELF covers all threads of this process but not the nginx child. The lambda joins both
  // fields: 1 s and 500000 us give 1.5.
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall time of one run; its CPU time (this process, user and system) is
// added to `cpu`.
double seconds(const std::function<void()>& run, double& cpu) {
  // The CPU readings enclose the wall clock's, so the getrusage calls don't count in the wall
  // time.
  double const cpu_start = cpu_seconds();
  auto const start = std::chrono::steady_clock::now();
  run();
  double const wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cpu += cpu_seconds() - cpu_start;
  return wall;
}

// Rounds alternate which side goes first; each round's ratio is ours over
// libcurl's time.
void side_by_side(const char* name, const std::function<void()>& ours,
                  const std::function<void()>& reference, int rounds) {
  // One untimed run of each side, so that starting nginx and the first reading of its files don't
  // fall on a measured round.
  ours();
  reference();
  std::vector<double> ratios;
  std::vector<double> our_times;
  std::vector<double> reference_times;
  double our_cpu = 0;
  double reference_cpu = 0;
  for (int round = 0; round < rounds; ++round) {
    double a = 0;
    double b = 0;
    // With 9 rounds ours goes first in 5 and libcurl in 4, so that an advantage of running second
    // doesn't always fall to the same side.
    if (round % 2 == 0) {
      a = seconds(ours, our_cpu);
      b = seconds(reference, reference_cpu);
    } else {
      b = seconds(reference, reference_cpu);
      a = seconds(ours, our_cpu);
    }
    our_times.push_back(a);
    reference_times.push_back(b);
    // Divides times taken back to back, so that a change in the machine's load over the session
    // affects both halves of a ratio about equally.
    ratios.push_back(a / b);
  }
  // Sorts a copy and takes the element at half the size: index 4 of 9, the middle one, or index 5
  // of 10, the upper of the two middle ones.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  // Sorted so that front and back are the extremes printed below.
  std::sort(ratios.begin(), ratios.end());
  std::sort(our_times.begin(), our_times.end());
  std::sort(reference_times.begin(), reference_times.end());
  double load[3] = {0, 0, 0};
  // A load that can't be read is printed as -1.0.
  if (getloadavg(load, 3) < 0) load[0] = -1;
  // The slowest round shows a stall that the median hides.
  std::printf(
      "%-28s ours %7.2f ms (%.2f-%.2f)  libcurl %7.2f ms (%.2f-%.2f)  ratio min %.2f / median "
      "%.2f / max %.2f  (CPU per round: ours %.2f ms, libcurl %.2f ms; load %.1f)\n",
      name, 1000 * median(our_times), 1000 * our_times.front(), 1000 * our_times.back(),
      1000 * median(reference_times), 1000 * reference_times.front(), 1000 * reference_times.back(),
      ratios.front(), median(ratios), ratios.back(), 1000 * our_cpu / rounds,
      1000 * reference_cpu / rounds, load[0]);
}

// One side alone, `count` times after one untimed run, for tracing and
// profiling one side at a time (`strace -c -f`, `perf stat`).
int only(const std::string& name, int count) {
  struct Side {
    const char* name;
    void (*run)();
  };
  // Each name with "-libcurl" is the reference for the name before it, paired as in side_by_side's
  // calls in main.
  static const Side sides[] = {
      {"stream", ours_large_stream}, {"stream-libcurl", curl_large},
      {"whole", ours_large_whole},   {"whole-libcurl", curl_large_kept},
      {"small", ours_small},         {"small-libcurl", curl_small},
  };
  for (auto const& side : sides) {
    if (name != side.name) continue;
    // The untimed run, which also starts nginx.
    side.run();
    double cpu = 0;
    long waited = 0, preempted = 0;
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
      // Each run apart: a slow run that blocked shows its waits (voluntary
      // switches), one that was slow while running as much CPU as time.
      rusage start{};
      ::getrusage(RUSAGE_SELF, &start);
      // seconds adds to its argument, so a fresh zero gives the CPU time of this run alone; the
      // sum is kept in cpu.
      double run_cpu = 0;
      times.push_back(seconds(side.run, run_cpu));
      rusage end{};
      ::getrusage(RUSAGE_SELF, &end);
      cpu += run_cpu;
      waited += end.ru_nvcsw - start.ru_nvcsw;
      preempted += end.ru_nivcsw - start.ru_nivcsw;
      std::printf("  run %d: %.2f ms, CPU %.2f ms, %ld waited, %ld preempted\n", i + 1,
                  1000 * times.back(), 1000 * run_cpu, end.ru_nvcsw - start.ru_nvcsw,
                  end.ru_nivcsw - start.ru_nivcsw);
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "%s: %d runs, median %.2f ms (%.2f-%.2f), CPU per run %.2f ms, switches per run %.0f "
        "waited, %.0f preempted\n",
        side.name, count, 1000 * times[times.size() / 2], 1000 * times.front(), 1000 * times.back(),
        1000 * cpu / count, double(waited) / count, double(preempted) / count);
    return 0;
  }
  std::fprintf(stderr, "http_bench: no side named %s\n", name.c_str());
  // Becomes the exit status through main, distinct from the 1 of a failed check.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Done before anything else, while no other thread can be using libcurl.
  curl_global_init(CURL_GLOBAL_ALL);
  // Our own options are looked for before Google Benchmark sees the arguments. The first one found
  // decides the mode and ends the program; anything else is left for benchmark::Initialize.
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--only=", 7) == 0) {
      // --only=SIDE[:COUNT]
      std::string name = argv[i] + 7;
      int count = 10;
      auto const colon = name.find(':');
      if (colon != std::string::npos) {
        // For "small:20" the colon is at index 5, so the count is 20 and the name is cut to
        // "small". Text that isn't a number gives 0, raised to 1; without a colon the count stays
        // 10.
        count = std::max(1, std::atoi(name.c_str() + colon + 1));
        name.resize(colon);
      }
      return only(name, count);
    }
    if (std::strncmp(argv[i], "--side-by-side", 14) != 0) continue;
    // The option's name has 14 characters, so index 14 holds either '=' or the end of the string,
    // and the number starts at 15. Without '=' there are 9 rounds.
    int const rounds = argv[i][14] == '=' ? std::atoi(argv[i] + 15) : 9;
    side_by_side("64 MiB download (stream)", ours_large_stream, curl_large, rounds);
    side_by_side("64 MiB download (response)", ours_large_whole, curl_large_kept, rounds);
    side_by_side("2000 GETs, 8 connections", ours_small, curl_small, rounds);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
