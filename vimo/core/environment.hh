#pragma once
// Reading and changing the process environment.

#include <string>
#include <unordered_map>

namespace vimo {
namespace os {

/// The variable's value; throws vimo::os::KeyError when it is not set.
std::string getenv_or_throw(const std::string& name);
/// The variable's value, or `default_value` when it is not set.
std::string getenv(const std::string& name, const std::string& default_value);
/// Whether the variable is set (an empty value counts as set).
bool inenv(const std::string& name);
/// Removes the variable; removing an absent one succeeds.
void unsetenv(const std::string& name);
/// Sets the variable and returns its value afterwards; with `overwrite`
/// false an existing value is kept and returned.
std::string setenv(const std::string& name, const std::string& value, bool overwrite);
/// Every variable of the process; for a name seen twice the first wins.
std::unordered_map<std::string, std::string> environ();

}  // namespace os

/// The identifier of the current process.
int process_id();

}  // namespace vimo
