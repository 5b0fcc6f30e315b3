#pragma once
// Local stand-in until the support library lands on main.
#include <memory>
#include <stdexcept>
#include <string>
namespace vimo {
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};
class Error : public Exception {
 public:
  using Exception::Exception;
};
}  // namespace vimo
