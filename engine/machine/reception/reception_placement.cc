// The placement of received files: partial files made, checked and renamed
// into place, room on the disk, what an ended reception leaves.
#include "engine/machine/reception/reception.hh"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/machine/blocks/peer_limits.hh"
#include "engine/machine/file_names.hh"
#include "engine/texts.hh"
#include "server/wire_names.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.Reception");

namespace engine {
namespace machine {

namespace bfs = boost::filesystem;

void Reception::check_room(std::uint64_t reserve) const {
  struct statvfs fs;
  if (::statvfs(root_.c_str(), &fs) != 0) return;
  const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  const std::uint64_t left = total_ - received();
  // Nothing more to write needs no room.
  if (left == 0 || (free >= left && free - left >= reserve)) return;
  throw ReceiveFileError(no_room_text(left, reserve, free), left + reserve, free);
}

std::string Reception::no_room_text(std::uint64_t left, std::uint64_t reserve,
                                    std::uint64_t free) const {
  return vimo::format_string(texts::refusal_no_room, display_name(root_), left, reserve, free);
}

ReceptionRefusal Reception::refusal(const ReceiveFileError& error) const {
  namespace text = server::wire::text;
  const auto no_room = [](std::uint64_t needed, std::uint64_t free, const std::string& reason) {
    return ReceptionRefusal{
        server::Refusal{text::refusal_no_room, static_cast<std::int64_t>(needed),
                        static_cast<std::int64_t>(free)},
        reason};
  };
  if (error.no_room) return no_room(error.needed, error.free, error.what());
  if (!root_.empty()) {
    // A write that failed for want of room says so only in its words: the
    // folder's file system says it now, with the margin kept while writing.
    struct statvfs fs;
    if (::statvfs(root_.c_str(), &fs) == 0) {
      const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
      const std::uint64_t left = total_ - received();
      const std::uint64_t reserve = limits::room_reserve_while;
      if (left > 0 && left + reserve > free)
        return no_room(left + reserve, free, no_room_text(left, reserve, free));
    }
    int denied = 0;
    if (::access(root_.c_str(), W_OK) != 0)
      denied = errno;
    else if (::statvfs(root_.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0)
      denied = EROFS;
    if (denied != 0)
      return ReceptionRefusal{server::Refusal{text::refusal_unwritable, 0, 0},
                              vimo::format_string(texts::refusal_unwritable, display_name(root_),
                                                  std::strerror(denied))};
  }
  return ReceptionRefusal{server::Refusal{text::refusal_unusable, 0, 0},
                          vimo::format_string(texts::refusal_unusable, error.what())};
}

void Reception::set_path(ReceivedFile& file, const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  file.sender_folder = sender_folders_.number(folder);
  file.leaf = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Reception::local_name(const ReceivedFile& file) const {
  if (file.names && !file.names->name.empty()) return file.names->name;
  return file.leaf;
}

std::string Reception::partial_leaf(const ReceivedFile& file) const {
  if (file.names && !file.names->partial.empty()) return file.names->partial;
  return partial_name(local_name(file));
}

std::vector<std::string> Reception::local_of(const ReceivedFile& file) const {
  std::vector<std::string> out = local_folder(file);
  out.push_back(local_name(file));
  return out;
}

std::vector<std::string> Reception::partial_of(const ReceivedFile& file) const {
  std::vector<std::string> out = local_folder(file);
  out.push_back(partial_leaf(file));
  return out;
}

void Reception::set_names(ReceivedFile& file, const std::vector<std::string>& local,
                          const std::string& partial) {
  const std::vector<std::string> folder(local.begin(), local.end() - 1);
  const auto number = local_folder_numbers_.find(folder);
  if (number != local_folder_numbers_.end()) {
    file.folder = number->second;
  } else {
    file.folder = static_cast<std::uint32_t>(local_folders_.size());
    local_folders_.push_back(folder);
    local_folder_numbers_.emplace(folder, file.folder);
  }
  // Only the names that are not the usual ones are kept.
  ReceivedFile::Names names;
  if (local.back() != file.leaf) names.name = local.back();
  if (partial != partial_name(local.back())) names.partial = partial;
  if (names.name.empty() && names.partial.empty())
    file.names.reset();
  else
    file.names = std::make_unique<ReceivedFile::Names>(std::move(names));
}

void Reception::prepare(ReceivedFile& file) {
  try {
    if (!file.named() || (!file.placed && !folder_->exists(partial_of(file)))) {
      // A file seen for the first time, or whose partial file is gone:
      // received from its start into a partial file made for it alone.
      if (!file.named()) {
        const LocalNames::Placement placement = names_->assign(checked_components(path_of(file)));
        set_names(file, placement.local, placement.partial);
        // Named in the next save of the record, as every file before it
        // is: the record holds the prepared files in their order.
        changed(file);
        VIMO_LOG(3, "receiving %s as %s", loggable_name(path_of(file)),
                 loggable_name(local_name(file)));
        // A folder made for it is named in the record before it is made: a
        // start after a crash finds it there as this reception's, not as
        // something else that takes the name.
        const std::vector<std::string>& folder = local_folder(file);
        if (!folder.empty() && !folder_->exists(folder)) record_.write_now();
      } else if (file.progress > 0) {
        VIMO_WARNING("the partial file of %s is gone: receiving it again",
                     loggable_name(path_of(file)));
      }
      set_progress(file, 0);
      file.synced = 0;
      cut_digests(file, 0);
      int fd = -1;
      while ((fd = folder_->create_file(partial_of(file))) < 0)
        set_names(file, local_of(file), names_->another_partial(local_of(file)));
      // Its blocks are written through the descriptor it was made with.
      if (file.size > 0)
        hold_for_blocks(file.id, fd);
      else
        ::close(fd);
    } else if (!file.placed) {
      const int fd = folder_->open_file(partial_of(file), false);
      struct stat st;
      if (::fstat(fd, &st) != 0) {
        ::close(fd);
        throw ReceiveFileError(
            vimo::format_string("cannot read the size of %s", loggable_name(path_of(file))));
      }
      const auto on_disk = static_cast<std::uint64_t>(st.st_size);
      if (on_disk < file.progress) {
        // Less on disk than recorded (the partial file was cut or replaced):
        // this file starts over rather than leaving a hole.
        VIMO_WARNING("%s holds %s bytes of %s recorded: receiving it again",
                     loggable_name(path_of(file)), on_disk, file.progress);
        set_progress(file, 0);
        file.synced = 0;
        cut_digests(file, 0);
      }
      if (on_disk > file.progress && ::ftruncate(fd, static_cast<off_t>(file.progress)) != 0) {
        const int e = errno;
        ::close(fd);
        throw ReceiveFileError(vimo::format_string("cannot cut %s back: %s",
                                                   loggable_name(path_of(file)), std::strerror(e)));
      }
      ::close(fd);
    }
  } catch (const ReceiveFileError&) {
    throw;
  } catch (const UnsafeName&) {
    throw;
  } catch (const vimo::Error& e) {
    throw ReceiveFileError(e.what());
  }
  if (file.placed) return;
  // Its name goes into the next record; a whole one (an empty file, or
  // one an earlier attempt completed) is placed by the next round.
  touched_.insert(file.id);
  if (file.progress == file.size)
    round_wanted_.open();
  else
    save_record_now_and_then();
}

bool Reception::place(ReceivedFile& file) {
  try {
    // Something of that name that appeared meanwhile is left alone: the
    // file gets another name, which a record holds before it is used.
    if (!folder_->rename_new(partial_of(file), local_of(file))) {
      set_names(file, names_->another_final(local_of(file)), partial_leaf(file));
      touched_.insert(file.id);
      return false;
    }
  } catch (const vimo::Error& e) {
    throw ReceiveFileError(e.what());
  }
  file.placed = true;
  VIMO_LOG(2, "%s is in place", loggable_name(path_of(file)));
  return true;
}

void Reception::discard() {
  // Closed before they are removed: a removed file that is still open
  // keeps its room.
  release_descriptors();
  if (!known_ || root_.empty()) return;
  std::unique_ptr<ConfinedFolder> folder;
  try {
    folder = std::make_unique<ConfinedFolder>(root_, false);
  } catch (const vimo::Error& e) {
    VIMO_LOG(2, "nothing to remove in %s: %s", loggable_name(root_), e.what());
    return;
  }
  for (const auto& f : files_) {
    if (!f.named() || f.placed) continue;
    folder->remove(partial_of(f));
    // Folders that only held partial files go with them; a folder that
    // holds anything else stays.
    for (std::vector<std::string> up = local_folder(f); !up.empty(); up.pop_back())
      folder->remove_empty_folder(up);
  }
  VIMO_LOG(2, "the partial files of %s are removed", loggable_name(root_));
}

}  // namespace machine
}  // namespace engine
