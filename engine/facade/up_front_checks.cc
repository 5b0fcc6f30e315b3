#include "engine/facade/up_front_checks.hh"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/error.hh"
#include "engine/machine/file_names.hh"
#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.up_front_checks");

namespace engine {

namespace {

// The longest e-mail address (RFC 5321's path limit less its brackets).
constexpr std::size_t address_max = 254;

// A path or a recipient as a refusal shows it: control characters and
// bytes that are not UTF-8 written out, so that the reason reads as text.
std::string shown(const std::string& text) { return machine::loggable_name(text); }

[[noreturn]] void refuse(std::int32_t code, const std::string& reason) {
  VIMO_LOG(1, "refused: %s", reason);
  throw Refused(reason, code);
}

// Whether this process can open `path` for reading: a file is opened, a
// folder listed, since permissions alone do not tell (an ACL, a mount).
int open_error(const std::string& path, bool folder) {
  if (folder) {
    DIR* listing = ::opendir(path.c_str());
    if (!listing) return errno;
    ::closedir(listing);
    return 0;
  }
  // Non-blocking: a file that is a device or pipe in disguise must not hang.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

// One '@' between a name and a domain, no blank or control character.
bool has_address_form(const std::string& text) {
  if (text.size() > address_max) return false;
  const std::size_t at = text.find('@');
  if (at == std::string::npos || at == 0 || at + 1 >= text.size()) return false;
  if (text.find('@', at + 1) != std::string::npos) return false;
  for (unsigned char c : text)
    if (c <= ' ' || c == 0x7f) return false;
  return true;
}

}  // namespace

void check_files_to_send(const std::list<std::string>& files) {
  if (files.empty()) refuse(codes::file_missing, texts::refused_no_files);
  for (const std::string& path : files) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
      const int error = path.empty() ? ENOENT : errno;
      if (error == ENOENT || error == ENOTDIR)
        refuse(codes::file_missing, vimo::format_string(texts::refused_missing_file, shown(path)));
      refuse(codes::file_unreadable, vimo::format_string(texts::refused_unreadable_file,
                                                         shown(path), std::strerror(error)));
    }
    const bool folder = S_ISDIR(info.st_mode);
    if (!folder && !S_ISREG(info.st_mode))
      refuse(codes::file_unreadable, vimo::format_string(texts::refused_not_file, shown(path)));
    if (int error = open_error(path, folder))
      refuse(codes::file_unreadable, vimo::format_string(texts::refused_unreadable_file,
                                                         shown(path), std::strerror(error)));
  }
}

void check_recipient(State& state, const std::string& recipient) {
  if (recipient.find('@') != std::string::npos) {
    if (!has_address_form(recipient))
      refuse(codes::not_an_address,
             vimo::format_string(texts::refused_not_address, shown(recipient)));
    return;
  }
  try {
    state.find_or_fetch(recipient, true);
  } catch (const UserNotFound&) {
    refuse(codes::user_not_found,
           vimo::format_string(texts::refused_unknown_user, shown(recipient)));
  }
}

std::string download_folder(const State& state) {
  return state.download_directory.empty() ? state.config.download_directory
                                          : state.download_directory;
}

void check_download_folder(const State& state) {
  const std::string folder = download_folder(state);
  struct stat info {};
  if (folder.empty() || ::stat(folder.c_str(), &info) != 0)
    refuse(codes::folder_unwritable,
           vimo::format_string(texts::refused_no_download_folder, shown(folder)));
  if (!S_ISDIR(info.st_mode))
    refuse(codes::folder_unwritable,
           vimo::format_string(texts::refused_download_not_folder, shown(folder)));
  // The effective identity decides, and a read-only file system refuses
  // even the superuser.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    refuse(codes::folder_unwritable, vimo::format_string(texts::refused_unwritable_folder,
                                                         shown(folder), std::strerror(errno)));
}

}  // namespace engine
