#pragma once
// The command line of the desktop client.
//
//     Tolvane [--add PATH...] [--link PATH...] [--sign-out] [LINK] [-- PATH...]
//
// After "--" every argument is a path of "--add" or "--link", even one that
// begins with a dash (or, when neither is given, the one link).
// "--add" sends files and folders, "--link" shares them as a link ("--link"
// wins when both are given), and one bare value (or "--open") is a link of
// the program's own scheme: "tolvane://redeem/CODE" forwards a code to the
// running instance, "tolvane://login/TEXT" hands a start-up value to the
// engine. "--sign-out" signs the running instance out (a start of its own
// shows the login window without signing in by itself).
#include <memory>
#include <string>
#include <vector>

#include <QString>

namespace vorn {

/// StartOptions is what a start asks for, from its own command line or
/// handed over by a later start; consumed once acted on.
struct StartOptions {
  explicit StartOptions(std::vector<std::string> paths = {}) : paths(std::move(paths)) {}

  /// The values of "--link" or "--add" as the command line's bytes.
  std::vector<std::string> paths;
  bool link = false;
  bool add = false;
  /// Handed to the running instance, then to the model hub.
  QString forwarded_value;
  /// Handed to the engine once it exists.
  QString startup_value;
  /// The session ends: the running instance signs out; a start of its own
  /// does not sign in by itself.
  bool sign_out = false;
};

/// Reads the command line: null when it asks for nothing. Raises
/// ExitRequest (status 0, the help text) for the help switch and
/// CommandLineError for an unknown option, a missing value or more than
/// one link.
std::unique_ptr<StartOptions> parse_command_line(int argc, char** argv);

/// Reads a link of the program's scheme into `options`: a value of either
/// kind, with or without the scheme; any other text is ignored (logged).
void read_link_value(const std::string& text, StartOptions& options);

/// The help text for the program at `program`.
std::string help_text(const std::string& program);

/// CommandLine splits the program's arguments between Qt and the client.
/// Qt takes its own options ("-reverse", "-style NAME", "-name NAME", ...)
/// out of what it is given, so it is given only what stands before "--":
/// a path after it that looks like one of them stays a path. Made before
/// the Qt application, which keeps `qt_argc()` and `argv()` for its life.
class CommandLine {
 public:
  CommandLine(int argc, char** argv);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  int& qt_argc() { return qt_argc_; }
  char** argv() const { return argv_; }
  /// Once Qt has taken its options: what it left of its part, then "--"
  /// and everything after it as given, and a null pointer (not counted).
  std::vector<char*> client_arguments() const;

 private:
  int argc_;
  char** argv_;
  /// Where "--" stands, or `argc_`.
  int end_;
  int qt_argc_;
};

}  // namespace vorn
