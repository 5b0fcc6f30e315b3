/*
 * Builds a problem report and posts it as one JSON document to a configured collector. Control
 * starts in send, which looks up the endpoint, gathers the report in a background job and then
 * uploads it. Gathering copies the requested files into a temporary folder, redacting text on the
 * way, packs the copies into a compressed archive and embeds that as base64 beside the redacted
 * texts and environment values. The temporary folder lives only as long as the gathering, so the
 * finished document holds everything in memory. Failures found here are raised as ReportError.
 */
#include "engine/reports/problem_report.hh"

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <boost/filesystem/operations.hpp>

#include "engine/reports/event_report_texts.hh"
#include "engine/reports/problem_report_redaction.hh"
#include "engine/reports/problem_report_texts.hh"
#include "engine/texts.hh"
#include "http/request/request.hh"
#include "sched/core/background.hh"
#include "sched/duration.hh"
#include "vimo/archive/archive.hh"
#include "vimo/bytes/base64.hh"
#include "vimo/bytes/buffer.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/path.hh"
#include "vimo/lifetime/finally.hh"
#include "vimo/os/platform.hh"

VIMO_LOG_COMPONENT("engine.report");

namespace engine {
namespace report {

namespace bfs = boost::filesystem;

namespace {

// A file larger than this is archived as it is, not read for redaction.
constexpr std::uintmax_t redacted_file_max = 64 * 1024 * 1024;
// Seconds an upload may take.
constexpr std::int32_t upload_timeout_seconds = 300;

// A folder of its own under the system's temporary folder, removed with
// everything in it when the object goes.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    for (;;) {
      path_ = bfs::temp_directory_path() / bfs::unique_path(texts::report_folder_model);
      // create_directory is false when the name exists: try another one.
      if (bfs::create_directory(path_)) break;
    }
    // Narrowed to the owner before the constructor returns, so before any copied file is placed
    // inside.
    bfs::permissions(path_, bfs::owner_all);
  }
  ~TemporaryFolder() {
    boost::system::error_code error;
    // The error_code form is used because an exception leaving a destructor would end the process;
    // a failed removal is only logged.
    bfs::remove_all(path_, error);
    if (error) VIMO_WARNING("cannot remove %s: %s", path_.string(), error.message());
  }
  // A copy would remove the same folder a second time, while the other object still uses it.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const bfs::path& path() const { return path_; }

 private:
  bfs::path path_;
};

// One NUL byte anywhere marks the content as binary; an empty file counts as text.
bool looks_like_text(const std::string& bytes) { return bytes.find('\0') == std::string::npos; }

// Loads the whole file into memory, so stage checks the size before calling it. Binary mode keeps
// the bytes unchanged.
std::string read_file(const bfs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  if (!in) throw ReportError(vimo::format_string(texts::report_unreadable, path.string()));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies `source` (a file or a folder) to `target`: text files redacted,
// binary files as they are, excluded names left out.
void stage(const bfs::path& source, const bfs::path& target) {
  // Checked on each recursive call, so an excluded name is left out at any depth, and an excluded
  // folder goes with all its contents.
  if (excluded_name(source.filename().string())) {
    VIMO_LOG(3, "left out of the report: %s", source.string());
    return;
  }
  // symlink_status does not follow links: a symbolic link is neither a folder nor a regular file
  // here, so it is skipped below and cannot lead the recursion out of the tree or into a cycle.
  bfs::file_status status = bfs::symlink_status(source);
  if (bfs::is_directory(status)) {
    // Must come before the loop, since the children are written into this folder.
    bfs::create_directory(target);
    for (const bfs::directory_entry& entry : bfs::directory_iterator(source))
      stage(entry.path(), target / entry.path().filename());
    return;
  }
  if (!bfs::is_regular_file(status)) return;
  // A file of exactly 64 MiB (67108864 bytes) is still read and redacted; one byte more and it is
  // copied.
  if (bfs::file_size(source) > redacted_file_max) {
    bfs::copy_file(source, target);
    return;
  }
  std::string bytes = read_file(source);
  std::ofstream out(target.string(), std::ios::binary);
  out << (looks_like_text(bytes) ? redact(bytes) : bytes);
  if (!out) throw ReportError(vimo::format_string(texts::report_unwritable, target.string()));
}

// Empty when no log file is configured, which add in collect treats as missing. With per-process
// logs, "/tmp/x.log" in process 4242 becomes "/tmp/x.log.4242".
std::string log_path() {
  std::string path = vimo::os::getenv(engine::texts::env_log_file, "");
  if (!path.empty() && vimo::os::inenv(engine::texts::env_log_per_process))
    path += "." + std::to_string(vimo::process_id());
  return path;
}

vimo::json::Array environment_entries() {
  vimo::json::Array entries;
  for (const std::string& name : reported_variables())
    if (vimo::os::inenv(name))
      entries.push_back(
          vimo::format_string(texts::report_env_format, name, redact(vimo::os::getenv(name, ""))));
  return entries;
}

}  // namespace

boost::optional<EventCollector> configured_endpoint() {
  return configured_collector(texts::env_report_host, texts::env_report_port,
                              texts::default_report_port);
}

// The list decides which variables leave the machine: a name added here has its redacted value
// sent with each report where it is set. Built once, so the returned reference stays valid.
const std::vector<std::string>& reported_variables() {
  static const std::vector<std::string> names = {
      "LANG",
      "LC_ALL",
      "XDG_SESSION_TYPE",
      "XDG_CURRENT_DESKTOP",
      "DESKTOP_SESSION",
      engine::texts::env_server_scheme,
      engine::texts::env_server_host,
      engine::texts::env_server_port,
      engine::texts::env_notifications,
      engine::texts::env_notification_host,
      engine::texts::env_notification_port,
      engine::texts::env_transfer_on,
      engine::texts::env_transfer_off,
      engine::texts::env_family_address,
      engine::texts::env_family_name,
  };
  return names;
}

// Compares the whole name, case included: excluding "a.txt" would not exclude "a.txt.bak". Used by
// stage and again by the archive's filter.
bool excluded_name(const std::string& name) {
  for (const char* excluded : texts::report_excluded_names)
    if (name == excluded) return true;
  return false;
}

vimo::json::Object collect(const Request& request) {
  VIMO_LOG(2, "collecting a report of %s files", request.files.size());
  TemporaryFolder folder;
  bfs::path staged = folder.path() / texts::report_stage_folder;
  bfs::create_directory(staged);
  std::vector<bfs::path> items;
  auto add = [&](const bfs::path& source, const std::string& name) {
    // With an error code, a path that cannot be examined counts as missing instead of ending the
    // report.
    boost::system::error_code error;
    if (source.empty() || !bfs::exists(source, error)) {
      VIMO_LOG(3, "not in the report (missing): %s", source.string());
      return;
    }
    bfs::path target = staged / name;
    // The first source to claim a name keeps it: after "/a/notes.txt", "/b/notes.txt" is not
    // staged.
    if (bfs::exists(target, error)) return;
    stage(source, target);
    // stage may produce nothing, for an excluded name or a symbolic link, so only targets that
    // exist are handed to the archiver.
    if (bfs::exists(target, error)) items.push_back(target);
  };
  // The log snapshot is taken inside the report's own folder.
  if (request.include_log) {
    bfs::path log = log_path();
    // Only the last extension is replaced: "x.log.4242" keeps "x.log" in front of the snapshot's
    // extension.
    add(log, log.filename().replace_extension(texts::report_log_snapshot).string());
  }
  for (const std::string& file : request.files) {
    bfs::path path(file);
    add(path, path.filename().string());
  }
  // Placed beside the staging folder, not in it, so the archive is not among the items it packs.
  bfs::path archive = folder.path() / texts::report_archive_name;
  vimo::archive::archive(
      vimo::archive::Format::tar_gzip, items, archive, nullptr,
      [](const bfs::path& path) {
        for (const bfs::path& part : path)
          if (excluded_name(part.string())) return true;
        return false;
      },
      true);
  std::string bytes = read_file(archive);
  // JSON strings cannot carry raw bytes. Base64 turns every 3 bytes into 4 characters, so a 3 MB
  // archive takes about 4 MB in the document.
  vimo::Buffer encoded = vimo::base64::encode(vimo::ReadOnlyWeakBuffer(bytes.data(), bytes.size()));

  vimo::json::Object document;
  // Written first, so the report's own keys set below replace an extra entry of the same name.
  for (const auto& [key, value] : request.extra) document[key] = redact(value);
  document[texts::report_key_reporter] = redact(request.first_text);
  document[texts::report_key_platform] = vimo::os::platform_description();
  if (!request.second_text.empty())
    document[texts::report_key_comment] = redact(request.second_text);
  document[texts::report_key_environment] = environment_entries();
  document[texts::report_key_client] = std::string(texts::events_client);
  std::string tag = vimo::os::getenv(texts::env_report_tag, "");
  if (!tag.empty()) document[texts::report_key_tag] = tag;
  document[texts::report_key_archive] =
      std::string(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  document[texts::report_key_encoded] = true;
  VIMO_LOG(2, "report collected: %s files, %s archive bytes", items.size(), bytes.size());
  return document;
}

void upload(const EventCollector& endpoint, const vimo::json::Object& document) {
  std::string url = endpoint.url(texts::report_path);
  VIMO_LOG_SCOPE(2, "uploading a report to %s", url);
  http::Request::Configuration configuration(sched::duration_seconds(upload_timeout_seconds),
                                             sched::OptionalDuration(), 0);
  http::Request request(url, http::POST, texts::events_content_type, configuration);
  // The document is written into the request as its body, which has to be complete before the
  // status is asked for.
  vimo::json::write(request, document, true);
  std::int32_t status = request.status();
  // Any other status is a failure, 201 and 204 included. The error quotes at most the first 512
  // bytes of the answer.
  if (status != 200) {
    vimo::Buffer body = request.response();
    std::string text(reinterpret_cast<const char*>(body.data()),
                     std::min<std::size_t>(body.size(), 512));
    throw ReportError(vimo::format_string(texts::report_refused, url, status, text));
  }
  VIMO_LOG(1, "report sent to %s", url);
}

void send(const Request& request) {
  boost::optional<EventCollector> endpoint = configured_endpoint();
  // Checked before collecting, so no files are copied when there is nowhere to send them.
  if (!endpoint) throw ReportError(texts::report_no_endpoint);
  // The job owns its request and its result: a reporting coroutine
  // terminated meanwhile leaves it nothing of its frame to touch.
  struct Job {
    Request request;
    vimo::json::Object document;
  };
  auto job = std::make_shared<Job>(Job{request, vimo::json::Object()});
  // Copying and compressing block, so they run off the scheduler's thread; the upload needs the
  // document this step fills in.
  sched::background([job] { job->document = collect(job->request); });
  upload(*endpoint, job->document);
}

// Only composes the path; the marker is neither created nor looked for here.
std::string crash_marker_path(const std::string& home_directory) {
  return vimo::fs::join(home_directory, texts::crash_marker_file);
}

}  // namespace report
}  // namespace engine
