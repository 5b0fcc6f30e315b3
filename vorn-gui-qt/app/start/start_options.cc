/*
 * Turns argv into at most one StartOptions, and divides the same argv between Qt and the client.
 * Both jobs split at the first "--", found by options_end: Qt sees what stands before it, and what
 * follows is not parsed for options. parse_command_line takes the names after "--link" and "--add"
 * out by hand, gives Boost the rest, then joins the parts again in the order given. A bare value
 * goes through read_link_value, which picks the field by prefix. Refused input and the help
 * request leave as exceptions, not as a null result.
 */
#include "vorn-gui-qt/app/start/start_options.hh"

#include <algorithm>
#include <cstring>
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
  // zero_tokens lets "--link" and "--add" stand without a value. parse_command_line needs that: it
  // removes the names behind them before Boost reads the line, so Boost would otherwise report a
  // missing value.
  description.add_options()(texts::help_option, texts::help_description)(
      texts::link_option, po::value<std::vector<std::string>>()->multitoken()->zero_tokens(),
      texts::link_description)(texts::add_option,
                               po::value<std::vector<std::string>>()->multitoken()->zero_tokens(),
                               texts::add_description)(
      texts::value_option, po::value<std::string>(), texts::value_description)(
      texts::sign_out_option, texts::sign_out_description);
  return description;
}

// Where "--" stands among the arguments, or `argc`.
int options_end(int argc, char** argv) {
  // The first match wins, so a second "--" is an ordinary name. Starting at 1 keeps the program
  // name from being taken as the mark.
  for (int i = 1; i < argc; ++i)
    if (argv[i] != nullptr && std::strcmp(argv[i], texts::options_end) == 0) return i;
  return argc;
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
  // The -1 maps any number of bare arguments to this one option. It holds a single string, so a
  // second bare value makes Boost raise an error, reported below as CommandLineError.
  positional.add(texts::value_option, -1);
  po::variables_map values;
  const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "Tolvane";
  // "--" ends the options: what follows is names (one may begin with a
  // dash), or the one link when no names were asked for.
  const int end = options_end(argc, argv);
  // Without "--", end equals argc, and min keeps the start from passing the end of argv. With argc
  // 4 and "--" at 2 this holds argv[3]; with no "--" it is min(5, 4) = 4, an empty range.
  const std::vector<std::string> trailing(argv + std::min(end + 1, argc), argv + argc);
  // The names after "--add" and "--link" are taken here: the option parser
  // takes a long run of values in time that grows with its square (a file
  // manager may hand over a hundred thousand names).
  const std::string link_switch = std::string("--") + texts::link_option;
  const std::string add_switch = std::string("--") + texts::add_option;
  std::vector<std::string> link_paths, add_paths;
  // The list that names are going to, or null while arguments go to Boost. In "--add x y
  // --sign-out z", x and y land in add_paths, "--sign-out" resets this to null, and z reaches
  // Boost as a bare value.
  std::vector<std::string>* run = nullptr;
  // Boost skips the first entry as the program name, so argv[0] must lead the list.
  std::vector<char*> parsed = {argv[0]};
  for (int i = 1; i < end; ++i) {
    // A lone "-" and an empty argument count as names, not options.
    const bool option_like = argv[i][0] == '-' && argv[i][1] != '\0';
    if (run != nullptr && !option_like) {
      run->emplace_back(argv[i]);
      continue;
    }
    // The whole argument must match. "--add=x" starts no run and goes to Boost with its value,
    // which is why Boost's own vector is still read below.
    run = link_switch == argv[i] ? &link_paths : add_switch == argv[i] ? &add_paths : nullptr;
    parsed.push_back(argv[i]);
  }
  try {
    po::store(po::command_line_parser(static_cast<int>(parsed.size()), parsed.data())
                  .options(description)
                  .positional(positional)
                  .run(),
              values);
    po::notify(values);
  } catch (const po::error& error) {
    throw CommandLineError(vimo::format_string(texts::command_line_error, error.what(), program));
  }
  // Tested before the paths are checked, so "--help --add" shows the help instead of complaining
  // about missing names.
  if (values.count(texts::help_name)) throw ExitRequest(0, help_text(program));

  std::unique_ptr<StartOptions> options;
  if (values.count(texts::link_option)) {
    options =
        std::make_unique<StartOptions>(values[texts::link_option].as<std::vector<std::string>>());
    // Values Boost kept come first, then the collected names, then those after "--": "--link a b
    // -- -c" gives a, b, -c.
    options->paths.insert(options->paths.end(), link_paths.begin(), link_paths.end());
    options->link = true;
  } else if (values.count(texts::add_option)) {
    options =
        std::make_unique<StartOptions>(values[texts::add_option].as<std::vector<std::string>>());
    options->paths.insert(options->paths.end(), add_paths.begin(), add_paths.end());
    options->add = true;
  }
  if (options) {
    options->paths.insert(options->paths.end(), trailing.begin(), trailing.end());
    // The paths may all follow "--", but there must be one.
    if (options->paths.empty())
      throw CommandLineError(vimo::format_string(
          texts::command_line_error,
          vimo::format_string(texts::paths_missing,
                              options->link ? texts::link_option : texts::add_option),
          program));
  } else if (!trailing.empty()) {
    // With neither switch, what follows "--" is a link. Two of them, or one there and a bare one
    // before "--", are refused.
    if (trailing.size() > 1 || values.count(texts::value_option))
      throw CommandLineError(
          vimo::format_string(texts::command_line_error, texts::one_link_only, program));
    options = std::make_unique<StartOptions>();
    read_link_value(trailing.front(), *options);
  }
  if (values.count(texts::value_option)) {
    if (!options) options = std::make_unique<StartOptions>();
    read_link_value(values[texts::value_option].as<std::string>(), *options);
  }
  if (values.count(texts::sign_out_option)) {
    if (!options) options = std::make_unique<StartOptions>();
    options->sign_out = true;
  }
  VIMO_LOG(2, "command line: %s paths, link %s, add %s", options ? options->paths.size() : 0,
           options && options->link, options && options->add);
  return options;
}

// Members are set in the order they are declared, so end_ is ready when qt_argc_ copies it.
CommandLine::CommandLine(int argc, char** argv)
    : argc_(argc), argv_(argv), end_(options_end(argc, argv)), qt_argc_(end_) {}

// Qt moves the arguments it leaves to the front and lowers qt_argc_, so the slots from there up to
// end_ are stale and must be skipped. For "prog -reverse a -- b", end_ is 3 and qt_argc_ drops to
// 2; the result is prog, a, "--", b, null.
std::vector<char*> CommandLine::client_arguments() const {
  std::vector<char*> arguments(argv_, argv_ + qt_argc_);
  arguments.insert(arguments.end(), argv_ + end_, argv_ + argc_);
  arguments.push_back(nullptr);
  return arguments;
}

}  // namespace vorn
