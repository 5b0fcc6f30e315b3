/*
 * Wraps the C library's environment calls in std::string and turns their failures into exceptions.
 * Nothing is cached: each call works on the process's live environment, so a change made through
 * setenv or unsetenv shows in the next lookup.
 */
#include "vimo/core/environment.hh"

#include <unistd.h>

#include <cstdlib>

#include "vimo/core/exception.hh"

extern char** environ;

namespace vimo {
namespace os {

std::string getenv_or_throw(const std::string& name) {
  const char* value = ::getenv(name.c_str());
  if (value == nullptr) throw KeyError(name);
  return value;
}

std::string getenv(const std::string& name, const std::string& default_value) {
  const char* value = ::getenv(name.c_str());
  return value != nullptr ? std::string(value) : default_value;
}

bool inenv(const std::string& name) { return ::getenv(name.c_str()) != nullptr; }

void unsetenv(const std::string& name) {
  if (::unsetenv(name.c_str()) != 0)
    throw Error("couldn't unset environment variable '" + name + "'");
}

std::string setenv(const std::string& name, const std::string& value, bool overwrite) {
  if (!overwrite) {
    // An empty value counts as set, so it is kept and returned as "" too.
    if (const char* current = ::getenv(name.c_str())) return current;
  }
  if (::setenv(name.c_str(), value.c_str(), 1) != 0)
    throw Error("couldn't set " + name + "=" + value);
  return value;
}

std::unordered_map<std::string, std::string> environ() {
  std::unordered_map<std::string, std::string> result(10);
  result.max_load_factor(1.0);
  if (::environ == nullptr) throw Error("couldn't get environment strings");
  for (char** entry = ::environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    // Only the first '=' separates: "A=b=c" gives the name "A" and the value "b=c".
    auto equals = text.find('=');
    // An entry without '=' is kept as a name with an empty value.
    if (equals == std::string::npos)
      result.emplace(text, std::string());
    else
      result.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return result;
}

}  // namespace os

int process_id() { return static_cast<int>(::getpid()); }

}  // namespace vimo
