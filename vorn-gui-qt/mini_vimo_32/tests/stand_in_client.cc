// A stand-in for the desktop client in tests of the process start: it writes
// what it was started with to the file named by TOLVANE_STAND_IN_RECORD and
// exits with the status in TOLVANE_STAND_IN_STATUS (default 0). With
// TOLVANE_STAND_IN_WAIT_FOR set it first waits until that file exists.
//
// The record (see record.hh) holds its process id, every argument byte for byte, the open
// descriptors with what they point to, whether the program leads its own
// session, and its blocked and ignored signals. It is written beside the target and renamed into
// place, so a reader never sees half of it.

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::string link_target(const std::string& path) {
  char buffer[4096];
  const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
  return length < 0 ? std::string("?") : std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

int main(int argc, char** argv) {
  const char* record = std::getenv("TOLVANE_STAND_IN_RECORD");
  if (record == nullptr) return 70;
  if (const char* gate = std::getenv("TOLVANE_STAND_IN_WAIT_FOR")) {
    for (int i = 0; i < 3000 && ::access(gate, F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  std::string text = "process " + std::to_string(::getpid()) + "\n";
  text += "arguments " + std::to_string(argc) + "\n";
  for (int i = 0; i < argc; ++i) {
    const std::string argument(argv[i]);
    text += std::to_string(argument.size()) + ":" + argument + "\n";
  }
  DIR* descriptors = ::opendir("/proc/self/fd");
  if (descriptors == nullptr) return 71;
  const int own = ::dirfd(descriptors);
  std::string listed;
  int count = 0;
  while (const dirent* entry = ::readdir(descriptors)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || std::atoi(name.c_str()) == own) continue;
    listed += name + " " + link_target("/proc/self/fd/" + name) + "\n";
    ++count;
  }
  ::closedir(descriptors);
  text += "descriptors " + std::to_string(count) + "\n" + listed;
  text += "session-leader " + std::string(::getsid(0) == ::getpid() ? "1" : "0") + "\n";
  std::ifstream status_file("/proc/self/status");
  for (std::string entry; std::getline(status_file, entry);) {
    if (entry.rfind("SigBlk:", 0) == 0 || entry.rfind("SigIgn:", 0) == 0) text += entry + "\n";
  }

  const std::string part = std::string(record) + ".part";
  {
    std::ofstream out(part, std::ios::binary);
    out << text;
    if (!out.flush()) return 72;
  }
  if (std::rename(part.c_str(), record) != 0) return 73;
  const char* status = std::getenv("TOLVANE_STAND_IN_STATUS");
  return status != nullptr ? std::atoi(status) : 0;
}
