#pragma once
// A logger that keeps what it is given, for tests.

#include <string>
#include <vector>

#include "vimo/core/log/logger.hh"
#include "vimo/core/log/scoped_logger.hh"

namespace vimo {
namespace log {
namespace testing {

struct Record {
  Level level;
  Type type;
  std::string component;
  std::string text;
  int depth;
};

class CaptureLogger : public Logger {
 public:
  explicit CaptureLogger(const std::string& filter = "", bool read_environment = false)
      : Logger(filter, read_environment) {}

  std::vector<Record> records;

 protected:
  void output(Level level, Type type, const std::string& component, const boost::posix_time::ptime&,
              const std::string& text, const Tags&, int depth, const std::string&, int,
              const std::string&) override {
    records.push_back({level, type, component, text, depth});
  }
};

/// Installs a capture logger as the process logger for one test.
class InstalledCapture {
 public:
  explicit InstalledCapture(const std::string& filter = "")
      : installed_(std::make_unique<CaptureLogger>(filter)) {}
  std::vector<Record>& records() {
    return static_cast<CaptureLogger&>(installed_.logger()).records;
  }

 private:
  ScopedLogger installed_;
};

}  // namespace testing
}  // namespace log
}  // namespace vimo
