// Two devices on two hosts: each side of a transfer runs as its own
// process (peer_side) in its own network namespace, reaching the other
// directly, or only through the relay when no road joins the two.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "crypto/identity/identity.hh"
#include "crypto/identity/key_pair.hh"
#include "net/tests/relay_process.hh"
#include "vimo/bytes/hex.hh"
#include "vimo/serialization/binary/streams/binary_writer.hh"

namespace {

namespace fs = boost::filesystem;

// TOLVANE_SOURCE_DIR names the root that `path` hangs from; when it is unset the path is taken
// from the working directory.
std::string source(const std::string& path) {
  const char* top = std::getenv("TOLVANE_SOURCE_DIR");
  return std::string(top ? top : ".") + "/" + path;
}

// Returns the raw status of std::system, which make() compares with 0 for success. The command's
// own output is thrown away.
int shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

// A child process with its standard input and output piped to us.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      // The pointers lead into the strings of `args`, which this process holds as its own copy
      // until execvp replaces it. The list must end in a null pointer.
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(&a[0]);
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The streams take over the parent's pipe ends, so the destructor's fclose calls also close
    // the descriptors.
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
  }
  ~Child() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    // After a failed fork pid_ is -1, and kill(-1) would signal every process we may signal. The
    // waitpid after the signal reaps the child, so no zombie stays behind.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The next line it writes ("" at its end).
  std::string line() {
    std::string text;
    // `c` is an int so that EOF stays distinct from the byte 0xff. Text cut short by the end of
    // the stream is returned as a line too.
    for (int c; (c = std::fgetc(from_)) != EOF && c != '\n';) text += static_cast<char>(c);
    return text;
  }
  void say(const std::string& text) {
    std::fputs((text + "\n").c_str(), to_);
    // stdio buffers a pipe in full blocks: without the flush the child would wait for this line
    // while we wait in line() for its answer.
    std::fflush(to_);
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

class TwoHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves name_ empty, which tells TearDown, run even after a skip, that there is
    // nothing to undo.
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root; two-host tests skipped";
    // At most five digits of the process id: 1234567 gives "tvp34567". Test processes running side
    // by side thus normally get namespaces of their own.
    name_ = "tvp" + std::to_string(::getpid() % 100000);
    dir_ = fs::temp_directory_path() / fs::unique_path("hosts-%%%%-%%%%");
    fs::create_directories(dir_);
    // One authority, one device key (both devices may share it here).
    crypto::KeyPair authority = crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024);
    crypto::KeyPair device = crypto::KeyPair::generate(crypto::KeyAlgorithm::rsa, 1024);
    keys_ = (dir_ / "keys").string();
    // `out` is flushed and closed when SetUp returns, so the key file is complete before a test
    // starts a child. Its reader must take the authority first, then the device key.
    std::ofstream out(keys_, std::ios::binary);
    vimo::serialization::BinaryWriter writer(out);
    writer.write_object(authority);
    writer.write_object(device);
  }
  void TearDown() override {
    if (name_.empty()) return;
    shell(source("net/tests/peer_namespaces.sh") + " down " + name_);
    fs::remove_all(dir_);
  }
  bool make(const std::string& mode) {
    return shell(source("net/tests/peer_namespaces.sh") + " up " + name_ + " " + mode) == 0;
  }
  // Builds the command line for one side, to run inside namespace `ns`: with name_ "tvp4321" and
  // "a" that is "tvp4321-a". An empty `relay` adds no arguments.
  std::vector<std::string> side(const std::string& ns, bool send, const std::string& address,
                                const std::vector<std::string>& relay = {}) {
    std::vector<std::string> args = {"ip",
                                     "netns",
                                     "exec",
                                     name_ + "-" + ns,
                                     PEER_SIDE_PROGRAM,
                                     keys_,
                                     send ? "send" : "receive"};
    const std::vector<std::string> users =
        send ? std::vector<std::string>{"alice", "laptop", "bob", "phone"}
             : std::vector<std::string>{"bob", "phone", "alice", "laptop"};
    args.insert(args.end(), users.begin(), users.end());
    args.push_back(address);
    args.insert(args.end(), relay.begin(), relay.end());
    return args;
  }
  // Runs both sides to their end; their result lines.
  std::pair<std::string, std::string> run(Child& a, Child& b) {
    // Both endpoint lines are read before either side is answered, because each answer carries the
    // other side's endpoint.
    const std::string ea = a.line(), eb = b.line();
    EXPECT_EQ(ea.rfind("endpoint ", 0), 0u) << ea;
    EXPECT_EQ(eb.rfind("endpoint ", 0), 0u) << eb;
    // "endpoint " is 9 characters long, so "endpoint X" from one side becomes "peer X" for the
    // other.
    a.say("peer " + eb.substr(9));
    b.say("peer " + ea.substr(9));
    return {a.line(), b.line()};
  }

  std::string name_;
  fs::path dir_;
  std::string keys_;
};

TEST_F(TwoHosts, TwoDevicesConnectDirectly) {
  if (!make("direct")) GTEST_SKIP() << "cannot make network namespaces here";
  Child a(side("a", true, "10.77.0.1")), b(side("b", false, "10.77.0.2"));
  const auto results = run(a, b);
  // Whichever side reached the other first made the one connection.
  const std::string both = results.first + "\n" + results.second;
  // rfind with position 0 matches only at the start of the line; the methods after the bar may
  // differ from run to run.
  EXPECT_EQ(results.second.rfind("result a:k:abc:0.10.2|", 0), 0u) << both;
  EXPECT_NE(both.find("methods direct"), std::string::npos) << both;
  EXPECT_EQ(both.find("relayed"), std::string::npos) << both;
  EXPECT_NE(results.first.find("|failed 0"), std::string::npos) << both;
  EXPECT_NE(results.second.find("|failed 0"), std::string::npos) << both;
}

TEST_F(TwoHosts, TwoDevicesWithoutARoadMeetThroughTheRelay) {
  if (!make("relay")) GTEST_SKIP() << "cannot make network namespaces here";
  net_test::RelayProcess relay({"--host", "0.0.0.0"}, {"ip", "netns", "exec", name_ + "-r"});
  const std::string port = std::to_string(relay.port());
  const std::string pin = vimo::hex::encode(
      vimo::ReadOnlyWeakBuffer(relay.fingerprint().data(), relay.fingerprint().size()));
  Child a(side("a", true, "10.78.1.2", {"10.78.1.1", port, pin}));
  Child b(side("b", false, "10.78.2.2", {"10.78.2.1", port, pin}));
  const auto results = run(a, b);
  // Here the whole line is compared, so a method besides "relayed" fails the test. The sender
  // receives nothing, hence its empty result.
  EXPECT_EQ(results.second, "result a:k:abc:0.10.2|methods relayed|failed 0");
  EXPECT_EQ(results.first, "result |methods relayed|failed 0");
}

}  // namespace
