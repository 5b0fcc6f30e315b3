#pragma once
// Problem reports: diagnostic files packed into one archive, encoded and
// posted with a description of the machine to the configured report
// endpoint.
#include <map>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>

#include "engine/reports/event_report.hh"
#include "vimo/core/exception.hh"
#include "vimo/json/json.hh"

namespace engine {
namespace report {

/// ReportError is a report that could not be made or was not accepted.
class ReportError : public vimo::Error {
 public:
  using vimo::Error::Error;
};

/// Request is what one report carries.
struct Request {
  /// Who reports and why (document members).
  std::string first_text;
  /// A comment; left out of the document when empty.
  std::string second_text;
  /// Files and folders to archive; a missing one is left out.
  std::vector<std::string> files;
  /// Whether the process log (a redacted snapshot) is archived too.
  bool include_log = true;
  /// Further document members.
  std::map<std::string, std::string> extra;
};

/// The report endpoint: texts::env_report_host and texts::env_report_port;
/// https, or http on loopback. None when no host is set (no built-in one).
boost::optional<EventCollector> configured_endpoint();

/// The environment variables a report carries: exactly these names, none
/// chosen by prefix.
const std::vector<std::string>& reported_variables();

/// Whether a path component is never archived (the engine's user data and
/// sessions, device keys).
bool excluded_name(const std::string& name);

/// Collects the report: inside a fresh temporary folder, a redacted copy of
/// the log and of every text file asked for (binary files as they are;
/// excluded names left out), archived as tar.gz and Base64-encoded into the
/// document; the folder is removed at the end, whatever happens. Blocking:
/// run it on the background pool. Raises on failure.
vimo::json::Object collect(const Request& request);

/// Posts `document` to the endpoint's report path and waits for the answer
/// (suspends); raises ReportError for a status other than 200 and the HTTP
/// client's errors for transport failures.
void upload(const EventCollector& endpoint, const vimo::json::Object& document);

/// Collects `request` on the background pool and uploads it (suspends).
/// Raises ReportError when no endpoint is configured, and what collect and
/// upload raise.
void send(const Request& request);

/// The crash marker of this process's home directory.
std::string crash_marker_path(const std::string& home_directory);

}  // namespace report
}  // namespace engine
