#pragma once
// The local service's relay, started as a child process for one test.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "vimo/bytes/hex.hh"
#include "vimo/tests/child_process.hh"

namespace net_test {

// Runs testing/service/relay.py with `options` (after the command
// `prefix`, such as "ip netns exec NS") and reads the port and the
// certificate's fingerprint it announces; stops it when destroyed.
class RelayProcess {
 public:
  explicit RelayProcess(const std::vector<std::string>& options = {},
                        const std::vector<std::string>& prefix = {}) {
    const char* top = std::getenv("TOLVANE_SOURCE_DIR");
    std::string script = std::string(top ? top : ".") + "/testing/service/relay.py";
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> args = prefix;
    for (const char* word : {"python3", script.c_str(), "--port", "0"}) args.push_back(word);
    args.insert(args.end(), options.begin(), options.end());
    pid_ = vimo::testing::spawn_tied(args, {-1, out[1], {out[0]}});
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // "relay listening on HOST:PORT sha1 HEX"
    std::istringstream words(line);
    std::string w1, w2, w3, address, sha, pin;
    words >> w1 >> w2 >> w3 >> address >> sha >> pin;
    const auto colon = address.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("relay did not start: " + line);
    port_ = std::stoi(address.substr(colon + 1));
    const vimo::Buffer bytes = vimo::hex::decode(pin);
    fingerprint_.assign(bytes.data(), bytes.data() + bytes.size());
  }
  ~RelayProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  RelayProcess(const RelayProcess&) = delete;
  RelayProcess& operator=(const RelayProcess&) = delete;

  int port() const { return port_; }
  const std::vector<unsigned char>& fingerprint() const { return fingerprint_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::vector<unsigned char> fingerprint_;
};

}  // namespace net_test
