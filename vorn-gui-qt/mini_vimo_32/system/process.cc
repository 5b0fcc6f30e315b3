#include "mini_vimo_32/system/process.hh"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"

extern char** environ;

namespace vimo {
namespace system {

namespace {

constexpr const char* null_device = "/dev/null";
constexpr int first_inherited_descriptor = 3;

/// SpawnSetting is one of posix_spawn's setting objects, destroyed when it
/// goes; `ready` says whether it could be made.
template <class Setting, int (*destroy)(Setting*)>
class SpawnSetting {
 public:
  explicit SpawnSetting(int (*init)(Setting*)) : ready(init(&setting) == 0) {}
  ~SpawnSetting() {
    if (ready) destroy(&setting);
  }
  SpawnSetting(const SpawnSetting&) = delete;
  SpawnSetting& operator=(const SpawnSetting&) = delete;

  Setting setting;
  const bool ready;
};

using FileActions = SpawnSetting<posix_spawn_file_actions_t, posix_spawn_file_actions_destroy>;
using Attributes = SpawnSetting<posix_spawnattr_t, posix_spawnattr_destroy>;

/// Keeps the first error number of a row of steps.
class FirstError {
 public:
  void operator()(int result) {
    if (result != 0 && error == 0) error = result;
  }
  int error = 0;
};

}  // namespace

StartError::StartError(const std::string& program, int code)
    : Error(format_string("unable to start %s: %s", program, code)), code_(code) {}

struct Process::Impl {
  Arguments arguments;
  pid_t pid = -1;
  int exit_code = 0;
  bool finished = false;

  bool done() const { return finished; }
};

Process::Process(Arguments&& arguments) : impl_(std::make_unique<Impl>()) {
  impl_->arguments.swap(arguments);
  const Arguments& list = impl_->arguments;
  const std::string program = list.empty() ? std::string() : list.front();
  // A relative program would be looked up from whatever the current
  // directory happens to be; a zero byte would cut an argument short.
  if (program.empty() || program.front() != '/') throw StartError(program, EINVAL);
  std::vector<char*> argv;
  argv.reserve(list.size() + 1);
  for (const std::string& argument : list) {
    if (argument.find('\0') != std::string::npos) throw StartError(program, EINVAL);
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  // The child's descriptors: the three standard streams on the null device,
  // every other one closed. Its signals: nothing blocked, every handler back
  // to its default. And a session of its own, so that the file manager's
  // terminal or process group does not reach it.
  FileActions actions(posix_spawn_file_actions_init);
  Attributes attributes(posix_spawnattr_init);
  if (!actions.ready || !attributes.ready) throw StartError(program, ENOMEM);
  FirstError step;
  step(posix_spawn_file_actions_addopen(&actions.setting, 0, null_device, O_RDONLY, 0));
  step(posix_spawn_file_actions_addopen(&actions.setting, 1, null_device, O_WRONLY, 0));
  step(posix_spawn_file_actions_addopen(&actions.setting, 2, null_device, O_WRONLY, 0));
  step(posix_spawn_file_actions_addclosefrom_np(&actions.setting, first_inherited_descriptor));
  sigset_t signals;
  sigemptyset(&signals);
  step(posix_spawnattr_setsigmask(&attributes.setting, &signals));
  sigfillset(&signals);
  step(posix_spawnattr_setsigdefault(&attributes.setting, &signals));
  step(posix_spawnattr_setflags(
      &attributes.setting, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID));
  if (step.error != 0) throw StartError(program, step.error);

  pid_t pid = -1;
  const int result = posix_spawn(&pid, program.c_str(), &actions.setting, &attributes.setting,
                                 argv.data(), environ);
  if (result != 0) throw StartError(program, result);
  impl_->pid = pid;
}

Process::~Process() = default;

int Process::wait() {
  if (!impl_->finished) {
    int status = 0;
    pid_t result;
    do {
      result = ::waitpid(impl_->pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0)
      throw Error(format_string("cannot wait for %s (process %s): %s", impl_->arguments.front(),
                                impl_->pid, errno));
    impl_->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    impl_->finished = true;
  }
  check_assert(impl_->done(), "this->_impl->done()", __FILE__, __LINE__);
  return impl_->exit_code;
}

pid_t Process::id() const { return impl_->pid; }

}  // namespace system
}  // namespace vimo
