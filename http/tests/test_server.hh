#pragma once
// Starts the local HTTP(S) test server in a child process and stops it.
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "vimo/tests/child_process.hh"

namespace http {
namespace testing {

inline std::string source_dir() {
  char const* dir = std::getenv("TOLVANE_SOURCE_DIR");
  return dir ? dir : TOLVANE_SOURCE_DIR_FALLBACK;
}

/// TestServer runs testing/http_server/server.py on a free loopback port for
/// as long as it lives; with a certificate and key it speaks TLS.
class TestServer {
 public:
  explicit TestServer(const std::string& cert = "", const std::string& key = "") {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::string const script = source_dir() + "/testing/http_server/server.py";
    std::vector<std::string> args{"python3", script};
    if (!cert.empty()) args.insert(args.end(), {"--cert", cert, "--key", key});
    try {
      pid_ = vimo::testing::spawn_tied(args, {-1, fds[1], {fds[0]}});
    } catch (const std::runtime_error&) {
      ::close(fds[0]);
      ::close(fds[1]);
      throw std::runtime_error("unable to start python3");
    }
    ::close(fds[1]);
    FILE* out = ::fdopen(fds[0], "r");
    int port = 0;
    if (std::fscanf(out, "PORT %d", &port) != 1 || port <= 0) {
      std::fclose(out);
      this->stop();
      throw std::runtime_error("the test server announced no port");
    }
    std::fclose(out);
    port_ = port;
  }

  ~TestServer() { this->stop(); }

  int port() const { return port_; }
  std::string url(const std::string& path, bool tls = false) const {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }

  pid_t pid_ = 0;
  int port_ = 0;
};

/// Runs action as the one coroutine of a fresh scheduler, to its end.
inline void run_coroutine(const std::function<void()>& action) {
  sched::Scheduler scheduler;
  new sched::Thread(scheduler, "test", action, true);
  scheduler.run();
}

/// The bytes the test server sends and expects: `n` bytes counting up
/// modulo 251, from `offset` on.
inline std::string pattern(std::size_t n, std::size_t offset = 0) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((offset + i) % 251);
  return s;
}

/// The bytes of a body the server hands back as Latin-1 text, which JSON
/// carries as UTF-8.
inline std::string latin1(const std::string& utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto const c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80)
      bytes += static_cast<char>(c);
    else
      bytes +=
          static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
  }
  return bytes;
}

}  // namespace testing
}  // namespace http
