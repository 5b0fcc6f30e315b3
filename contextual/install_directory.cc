/*
 * Finds the client's directory and decides whether it may be used. A settings file supplies the
 * path, then the directory and the program in it are opened and their owner and mode examined. The
 * first problem met ends the lookup, and its text travels back in place of the directory.
 * install_directory keeps the outcome for the rest of the module's life.
 */
#include "contextual/install_directory.hh"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "contextual/limits.hh"
#include "contextual/settings_file.hh"
#include "contextual/texts.hh"
#include "vimo/core/format.hh"

namespace vorn {
namespace contextual {

namespace {

InstallDirectory look_up() {
  InstallDirectory found;
  try {
    // An exception becomes an ordinary problem, because one that left the initialisation of the
    // static in install_directory would make the next call run the lookup again.
    found = trusted_install_directory(install_source());
  } catch (const std::exception& error) {
    found = {std::string(), error.what()};
  }
  if (!found.problem.empty()) std::fprintf(stderr, texts::entries_off, found.problem.c_str());
  return found;
}

}  // namespace

InstallDirectory read_install_directory(const InstallSource& source) {
  auto read = read_setting_file(source.file, source.owner, limits::install_file_bytes);
  if (!read.problem.empty()) return {std::string(), read.problem};
  if (read.value.front() != '/')
    return {std::string(), vimo::format_string(texts::directory_relative, source.file)};
  return {read.value, std::string()};
}

namespace {

// What `path` (open in `file`) is may be trusted to run as its owner.
std::string untrusted_because(int file, const std::string& path, uid_t owner, bool directory) {
  using vimo::format_string;
  // The open descriptor is examined and not the path, so the answer concerns the very object that
  // was opened even if the name is changed meanwhile.
  struct stat status {};
  if (::fstat(file, &status) != 0)
    return format_string(texts::file_missing, path, std::strerror(errno));
  // Directories skip this test because O_DIRECTORY already made the open fail on anything else.
  if (!directory && !S_ISREG(status.st_mode)) return format_string(texts::file_not_regular, path);
  if (status.st_uid != 0 && status.st_uid != owner)
    return format_string(texts::program_wrong_owner, path, owner);
  if (writable_by_others(status)) return format_string(texts::file_writable, path);
  return std::string();
}

}  // namespace

InstallDirectory trusted_install_directory(const InstallSource& source) {
  InstallDirectory found = read_install_directory(source);
  if (!found.problem.empty()) return found;
  std::string problem;
  Descriptor folder =
      open_without_links(found.directory, source.owner, O_PATH | O_DIRECTORY, problem);
  // Runs only on an open folder, so that a reason given by a failed open is not overwritten.
  if (folder.get() >= 0)
    problem = untrusted_because(folder.get(), found.directory, source.owner, true);
  if (!problem.empty()) return {std::string(), problem};
  const std::string program = program_path(found.directory);
  // A program not there (yet) is not refused here: starting it says so.
  struct stat status {};
  // Only ENOENT passes here; any other lstat error goes on to the open below.
  if (::lstat(program.c_str(), &status) != 0 && errno == ENOENT) return found;
  Descriptor file = open_without_links(program, source.owner, O_PATH, problem);
  if (file.get() >= 0) problem = untrusted_because(file.get(), program, source.owner, false);
  if (!problem.empty()) return {std::string(), problem};
  return found;
}

const std::string& install_directory() {
  static const InstallDirectory kept = look_up();
  return kept.directory;
}

std::string program_path(const std::string& directory) {
  // Both "/opt/app" and "/opt/app/" give one slash before the program name. An empty directory
  // would give a path in the root, so callers rule it out first.
  const bool separated = !directory.empty() && directory.back() == '/';
  return directory + (separated ? "" : "/") + texts::program_name;
}

}  // namespace contextual
}  // namespace vorn
