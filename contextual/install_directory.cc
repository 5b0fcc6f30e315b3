#include "contextual/install_directory.hh"

#include <cstdio>

#include "contextual/limits.hh"
#include "contextual/platform/settings_file.hh"
#include "contextual/texts.hh"
#include "vimo/core/format.hh"

namespace vorn {
namespace contextual {

namespace {

InstallDirectory look_up() {
  InstallDirectory found;
  try {
    found = read_install_directory(install_source());
  } catch (const std::exception& error) {
    found = {std::string(), error.what()};
  }
  if (!found.problem.empty()) std::fprintf(stderr, texts::entries_off, found.problem.c_str());
  return found;
}

}  // namespace

InstallDirectory read_install_directory(const InstallSource& source) {
  auto read = platform::read_setting_file(source.file, source.owner, limits::install_file_bytes);
  if (!read.problem.empty()) return {std::string(), read.problem};
  if (read.value.front() != '/')
    return {std::string(), vimo::format_string(texts::directory_relative, source.file)};
  return {read.value, std::string()};
}

const std::string& install_directory() {
  static const InstallDirectory kept = look_up();
  return kept.directory;
}

std::string program_path(const std::string& directory) {
  const bool separated = !directory.empty() && directory.back() == '/';
  return directory + (separated ? "" : "/") + texts::program_name;
}

}  // namespace contextual
}  // namespace vorn
