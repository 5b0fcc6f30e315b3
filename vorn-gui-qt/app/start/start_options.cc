#include "vorn-gui-qt/app/start/start_options.hh"

#include <sstream>

#include <boost/program_options.hpp>

#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/app/errors.hh"
#include "vorn-gui-qt/app/texts.hh"

VIMO_LOG_COMPONENT("vorn.StartOptions");

namespace vorn {

namespace po = boost::program_options;

namespace {

po::options_description options_description() {
  po::options_description description(texts::options_caption);
  description.add_options()(texts::help_option, texts::help_description)(
      texts::link_option, po::value<std::vector<std::string>>()->multitoken(),
      texts::link_description)(texts::add_option,
                               po::value<std::vector<std::string>>()->multitoken(),
                               texts::add_description)(
      texts::value_option, po::value<std::string>(), texts::value_description);
  return description;
}

// Takes `prefix` off the front of `text` when it is there.
bool take_prefix(QString& text, const char* prefix) {
  const QString head = QString::fromUtf8(prefix);
  if (!text.startsWith(head)) return false;
  text.remove(0, head.size());
  return true;
}

}  // namespace

std::string help_text(const std::string& program) {
  std::ostringstream out;
  out << texts::help_before << program << texts::help_after << "\n\n"
      << options_description() << "\n"
      << texts::help_footer << "\n";
  return out.str();
}

void read_link_value(const std::string& text, StartOptions& options) {
  QString value = QString::fromUtf8(text);
  // Only the leading scheme goes: the value itself may hold any text.
  take_prefix(value, texts::link_scheme);
  if (take_prefix(value, texts::forwarded_prefix)) {
    VIMO_LOG(2, "a forwarded value on the command line");
    options.forwarded_value = value;
  } else if (take_prefix(value, texts::startup_prefix)) {
    VIMO_LOG(2, "a start-up value on the command line");
    options.startup_value = value;
  } else {
    VIMO_LOG(1, "ignoring a link of an unknown kind");
  }
}

std::unique_ptr<StartOptions> parse_command_line(int argc, char** argv) {
  VIMO_LOG(2, "reading the command line");
  const po::options_description description = options_description();
  po::positional_options_description positional;
  positional.add(texts::value_option, -1);
  po::variables_map values;
  const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "Tolvane";
  try {
    po::store(po::command_line_parser(argc, argv).options(description).positional(positional).run(),
              values);
    po::notify(values);
  } catch (const po::error& error) {
    throw CommandLineError(vimo::format_string(texts::command_line_error, error.what(), program));
  }
  if (values.count(texts::help_name)) throw ExitRequest(0, help_text(program));

  std::unique_ptr<StartOptions> options;
  if (values.count(texts::link_option)) {
    options =
        std::make_unique<StartOptions>(values[texts::link_option].as<std::vector<std::string>>());
    options->link = true;
  } else if (values.count(texts::add_option)) {
    options =
        std::make_unique<StartOptions>(values[texts::add_option].as<std::vector<std::string>>());
    options->add = true;
  }
  if (values.count(texts::value_option)) {
    if (!options) options = std::make_unique<StartOptions>();
    read_link_value(values[texts::value_option].as<std::string>(), *options);
  }
  VIMO_LOG(2, "command line: %s paths, link %s, add %s", options ? options->paths.size() : 0,
           options && options->link, options && options->add);
  return options;
}

}  // namespace vorn
