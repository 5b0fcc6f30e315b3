#pragma once
// Where the desktop client is installed.

#include <sys/types.h>

#include <string>

namespace vorn {
namespace contextual {

/// InstallSource is where the install directory is read from: a settings
/// file and the user it must belong to.
struct InstallSource {
  std::string file;
  uid_t owner = 0;
};

/// The source this module reads: the fixed root-owned file. Defined once
/// per module (install_source.cc).
InstallSource install_source();

/// InstallDirectory is the outcome of a lookup: the directory, or, when it
/// cannot be used, an empty one and the reason.
struct InstallDirectory {
  std::string directory;
  std::string problem;
};

/// Reads the install directory from `source` (see read_setting_file);
/// a value that is not an absolute path is refused too.
InstallDirectory read_install_directory(const InstallSource& source);

/// Reads the install directory as read_install_directory does, then checks
/// what it names: the directory and the client's program in it are reached
/// without a symbolic link through folders that belong to root or to the
/// source's owner and that other users may not change; the directory and
/// the program belong to root or that owner too, and the program is a
/// regular file. Refused with the reason otherwise.
InstallDirectory trusted_install_directory(const InstallSource& source);

/// The install directory, read from install_source() by the first call
/// (trusted_install_directory) and
/// kept, an empty one too, until the module is unloaded: a file written
/// later is seen only by the next load. Empty when it cannot be used; the
/// reason is then written once to standard error. Thread-safe: the first
/// caller reads while any other waits for it.
const std::string& install_directory();

/// The client's program in `directory`.
std::string program_path(const std::string& directory);

}  // namespace contextual
}  // namespace vorn
