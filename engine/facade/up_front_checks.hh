#pragma once
// The checks an operation passes before anything of it is made: a send's
// files and recipient, an acceptance's download folder. Each refusal is an
// engine::Refused with a reason written for a person and its code.
#include <list>
#include <string>

namespace engine {

class State;

/// Refuses a send of `files` that cannot succeed: no file at all, a path
/// that does not exist (file_missing), one that is neither a regular file
/// nor a folder, or one this process cannot read (file_unreadable). Links
/// are followed, as the sender's file source follows them. Engine thread;
/// does not suspend.
void check_files_to_send(const std::list<std::string>& files);

/// Refuses a recipient that is neither an e-mail address nor a user: a
/// text with an '@' must have the address form (not_an_address); any other
/// text must name a user the engine knows or the service finds by
/// identifier, login or handle (user_not_found). The service is asked only
/// for a user the engine does not know (suspends then); a failure to reach
/// it is raised as it came.
void check_recipient(State& state, const std::string& recipient);

/// Refuses an acceptance while the download folder is missing, not a
/// folder, or cannot be written by this process (folder_unwritable).
/// Engine thread; does not suspend.
void check_download_folder(const State& state);

/// The folder receptions write to: the State's download directory, else
/// the configuration's.
std::string download_folder(const State& state);

}  // namespace engine
