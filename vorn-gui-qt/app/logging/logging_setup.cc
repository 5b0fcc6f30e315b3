#include "vorn-gui-qt/app/logging/logging_setup.hh"

#include <locale>

#include <boost/filesystem/path.hpp>
#include <boost/locale/generator.hpp>

#include "engine/facade/api.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/log.hh"
#include "vimo/core/log/process_logger.hh"
#include "vimo/core/log/settings.hh"
#include "vorn-gui-qt/app/limits.hh"
#include "vorn-gui-qt/app/logging/log_file.hh"
#include "vorn-gui-qt/app/texts.hh"

VIMO_LOG_COMPONENT("vorn.LoggingSetup");

namespace vorn {

namespace {

std::unique_ptr<LogFile>& current_log_file() {
  static std::unique_ptr<LogFile> file;
  return file;
}

// The log's layout in a file unless the environment says otherwise: time
// stamps, and no terminal colour escapes.
void default_layout() {
  vimo::os::setenv(vimo::log::settings::show_time, "1", false);
  vimo::os::setenv(vimo::log::settings::colour, vimo::log::settings::colour_off, false);
}

}  // namespace

LogFile* log_file() { return current_log_file().get(); }

void set_log_file(std::unique_ptr<LogFile> file) { current_log_file() = std::move(file); }

LoggingSetup::LoggingSetup() {
  // The system's locale as far as the program uses it: its character set
  // (paths convert by it) and what it says of itself. Nothing uses its
  // other facets (collation, formatting, messages, case conversion), and
  // building them through ICU took about 5 ms of every start.
  boost::locale::generator generator;
  generator.categories(boost::locale::codepage_facet | boost::locale::information_facet);
  std::locale::global(generator(""));
  boost::filesystem::path::imbue(std::locale());
  default_layout();

  const bool named = vimo::os::inenv(texts::env_log_file);
  if (named || vimo::os::inenv(texts::env_alternative_log_file)) {
    const std::string path =
        vimo::os::getenv(named ? texts::env_log_file : texts::env_alternative_log_file, "");
    set_log_file(std::make_unique<LogFile>(path));
  } else {
    const std::string home = engine::api::resolved_home_directory();
    if (!home.empty())
      set_log_file(std::make_unique<RotatingLogFile>(
          log_file_pattern(home, texts::log_file_pattern), limits::log_files));
  }
  // The logger reads its file from the environment when it is built: name
  // the chosen file there and build it again.
  if (log_file() != nullptr && !log_file()->path().empty()) {
    vimo::os::setenv(texts::env_log_file, log_file()->path(), true);
    vimo::log::logger(vimo::log::LoggerHolder());
  }
  VIMO_LOG_SCOPE(2, "logging to %s", log_file() != nullptr ? log_file()->path() : "stderr");
}

}  // namespace vorn
