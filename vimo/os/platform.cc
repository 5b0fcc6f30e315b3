#include "vimo/os/platform.hh"

#include <sys/utsname.h>

#include <fstream>

#include "vimo/core/format.hh"

namespace vimo {
namespace os {

namespace {

constexpr char name[] = "Linux";
constexpr char os_release_path[] = "/etc/os-release";

// The value of one KEY=value line of os-release, quotes removed.
std::string os_release_value(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

}  // namespace

std::string describe_system(const std::string& release, const std::string& machine,
                            const std::string& os_release) {
  // "6.1.0-18-amd64" is the distribution's build of kernel 6.1.0.
  std::string version = release.substr(0, release.find_first_not_of("0123456789."));
  if (version.empty()) version = release;
  std::string distribution = os_release_value(os_release, "PRETTY_NAME");
  if (distribution.empty()) distribution = os_release_value(os_release, "NAME");
  std::string text = version;
  if (!distribution.empty()) text += " (" + distribution + ")";
  if (!machine.empty()) text += " " + machine;
  return text;
}

std::string platform_name() { return name; }

std::string version_text() {
  static const std::string text = [] {
    struct utsname u;
    if (::uname(&u) != 0) return std::string();
    return describe_system(u.release, u.machine, os_release_path);
  }();
  return text;
}

std::string platform_description() {
  return format_string("%s %s", platform_name(), version_text());
}

}  // namespace os
}  // namespace vimo
