#pragma once
// Reading what the stand-in client recorded, for tests that start it.

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace stand_in {

/// The variables the stand-in client reads.
constexpr const char* record_variable = "TOLVANE_STAND_IN_RECORD";
constexpr const char* status_variable = "TOLVANE_STAND_IN_STATUS";
constexpr const char* gate_variable = "TOLVANE_STAND_IN_WAIT_FOR";

/// Record is what one run of the stand-in client saw.
struct Record {
  pid_t process = 0;
  std::vector<std::string> arguments;      ///< argv, argv[0] included
  std::map<int, std::string> descriptors;  ///< open descriptor -> its target
  bool session_leader = false;
  std::string blocked_signals;  ///< the kernel's hexadecimal signal masks
  std::string ignored_signals;
};

/// Parses a record file; throws std::runtime_error on a malformed one.
inline Record parse(const std::string& text) {
  Record record;
  std::size_t at = 0;
  auto line = [&] {
    const auto end = text.find('\n', at);
    if (end == std::string::npos) throw std::runtime_error("record cut short");
    std::string result = text.substr(at, end - at);
    at = end + 1;
    return result;
  };
  auto count_after = [&](const std::string& word) {
    const std::string head = line();
    if (head.rfind(word + " ", 0) != 0) throw std::runtime_error("expected " + word);
    return std::stoul(head.substr(word.size() + 1));
  };
  record.process = static_cast<pid_t>(count_after("process"));
  for (auto n = count_after("arguments"); n > 0; --n) {
    const auto colon = text.find(':', at);
    if (colon == std::string::npos) throw std::runtime_error("argument without length");
    const auto length = std::stoul(text.substr(at, colon - at));
    record.arguments.push_back(text.substr(colon + 1, length));
    at = colon + 1 + length;
    if (at >= text.size() || text[at] != '\n') throw std::runtime_error("argument cut short");
    ++at;
  }
  for (auto n = count_after("descriptors"); n > 0; --n) {
    const std::string entry = line();
    const auto blank = entry.find(' ');
    record.descriptors[std::stoi(entry.substr(0, blank))] = entry.substr(blank + 1);
  }
  record.session_leader = count_after("session-leader") == 1;
  auto mask = [&](const std::string& name) {
    const std::string entry = line();
    if (entry.rfind(name, 0) != 0) throw std::runtime_error("expected " + name);
    return entry.substr(entry.find_first_not_of(" \t", name.size()));
  };
  record.blocked_signals = mask("SigBlk:");
  record.ignored_signals = mask("SigIgn:");
  return record;
}

/// Waits up to 30 s for the record file at `path` and parses it; throws
/// std::runtime_error when none appears.
inline Record await(const std::string& path) {
  for (int i = 0; i < 3000; ++i) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      return parse(text.str());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("the stand-in client left no record at " + path);
}

}  // namespace stand_in
