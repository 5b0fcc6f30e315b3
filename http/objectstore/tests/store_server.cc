#include "store_server.hh"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/filesystem.hpp>

#include "sched/core/scheduler.hh"
#include "sched/core/thread.hh"
#include "vimo/tests/child_process.hh"

namespace objectstore::testing {

namespace {
std::string testing_dir() { return OBJECTSTORE_TESTING_DIR; }
std::string s3rver_script() { return testing_dir() + "/node_modules/s3rver/bin/s3rver.js"; }
}  // namespace

int spawn_with_output(const std::vector<std::string>& argv, pid_t& pid) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  try {
    pid = vimo::testing::spawn_tied(argv, {-1, fds[1], {fds[0]}});
  } catch (const std::runtime_error&) {
    close(fds[0]);
    close(fds[1]);
    pid = -1;
    throw std::runtime_error("cannot start " + argv[0]);
  }
  close(fds[1]);
  return fds[0];
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  output_ = spawn_with_output(argv, pid_);
  // Read the announcement line by line; the child's first lines may be
  // blank.
  std::string line;
  char c;
  while (read(output_, &c, 1) == 1) {
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    auto at = line.find("listening on ");
    if (at != std::string::npos) {
      auto colon = line.rfind(':');
      auto space = line.rfind(' ');
      port_ =
          std::stoi(line.substr((colon != std::string::npos && colon > at ? colon : space) + 1));
      return;
    }
    line.clear();
  }
  throw std::runtime_error(argv[0] + " ended before it listened");
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (output_ >= 0) close(output_);
}

bool StoreServer::available() { return boost::filesystem::exists(s3rver_script()); }

StoreServer::StoreServer()
    : directory_(boost::filesystem::temp_directory_path() /
                 boost::filesystem::unique_path("objectstore-s3rver-%%%%%%%%")) {
  boost::filesystem::create_directories(directory_);
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"node", s3rver_script(), "-d", directory_.string(), "-a",
                               "127.0.0.1", "-p", "0", "--silent", "--configure-bucket", bucket});
}

StoreServer::~StoreServer() {
  process_.reset();
  boost::system::error_code ignored;
  boost::filesystem::remove_all(directory_, ignored);
}

FaultProxy::FaultProxy(int upstream_port, const std::string& plan, int parts_page)
    : process_({"/usr/bin/python3", testing_dir() + "/objectstore/fault_proxy.py",
                std::to_string(upstream_port), plan, std::to_string(parts_page)}) {}

LocalClient::LocalClient(int port, CredentialsSource source)
    : Client(std::move(source)), port_(port) {}

LocalClient::LocalClient(int port, Credentials credentials)
    : Client(std::move(credentials)), port_(port) {}

Endpoint LocalClient::endpoint(const Credentials& c) const {
  return Endpoint{"http://", "127.0.0.1:" + std::to_string(port_), "/" + c.bucket};
}

Credentials local_credentials(const std::string& prefix, const std::string& token,
                              int reference_offset) {
  using namespace boost::posix_time;
  return Credentials("S3RVER", "S3RVER", token, "us-east-1", StoreServer::bucket, prefix,
                     utc_now() + hours(1), utc_now() + seconds(reference_offset));
}

void run_coroutine(const std::function<void()>& body) {
  sched::Scheduler scheduler;
  std::exception_ptr error;
  sched::Thread main(scheduler, "test", [&] {
    try {
      body();
    } catch (...) {
      error = std::current_exception();
    }
  });
  scheduler.run();
  if (error) std::rethrow_exception(error);
}

}  // namespace objectstore::testing
