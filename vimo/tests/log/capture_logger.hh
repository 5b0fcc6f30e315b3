#pragma once
// A logger that keeps what it is given, for tests.

#include <string>
#include <vector>

#include "vimo/log/logger.hh"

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
  void output(Level level, Type type, const std::string& component,
              const boost::posix_time::ptime&, const std::string& text, const Tags&, int depth,
              const std::string&, int, const std::string&) override {
    records.push_back({level, type, component, text, depth});
  }
};

/// Installs a capture logger as the process logger for one test.
class InstalledCapture {
 public:
  explicit InstalledCapture(const std::string& filter = "")
      : logger_(new CaptureLogger(filter)) {
    log::logger(LoggerHolder(logger_, [](Logger* l) { delete l; }));
  }
  ~InstalledCapture() { log::logger(LoggerHolder()); }
  std::vector<Record>& records() { return logger_->records; }

 private:
  CaptureLogger* logger_;
};

}  // namespace testing
}  // namespace log
}  // namespace vimo
