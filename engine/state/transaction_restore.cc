// The transaction list rebuilt from the snapshots on disk at login.
#include <sstream>

#include <boost/filesystem/operations.hpp>

#include "engine/config/folder_removal.hh"
#include "engine/config/private_files.hh"
#include "engine/error.hh"
#include "engine/limits.hh"
#include "engine/state/session_slice.hh"
#include "engine/state/state.hh"
#include "engine/texts.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/fs/path.hh"
#include "vimo/json/error.hh"
#include "vimo/json/serializer_in.hh"
#include "vimo/serialization/errors.hh"

VIMO_LOG_COMPONENT("engine.transaction_restore");

namespace engine {

namespace bfs = boost::filesystem;

namespace {

// A snapshot that cannot become a transaction whatever the server says.
class UnusableSnapshot : public vimo::Error {
 public:
  using vimo::Error::Error;
};

TransactionSnapshot read_snapshot(const bfs::path& file) {
  std::string content;
  try {
    content = read_private_file(file, limits::state_file_max);
  } catch (const vimo::Exception& e) {
    if (!bfs::exists(file)) throw UnusableSnapshot(texts::missing_snapshot);
    throw;
  }
  try {
    std::istringstream in(content);
    vimo::serialization::json::SerializerIn serializer(in, false);
    return TransactionSnapshot(serializer);
  } catch (const vimo::Exception& e) {
    throw UnusableSnapshot(std::string("snapshot does not decode: ") + e.what());
  } catch (const std::exception& e) {
    throw UnusableSnapshot(std::string("snapshot does not decode: ") + e.what());
  }
}

bfs::path quarantine(const bfs::path& entry, const bfs::path& folder) {
  make_private_directories(folder);
  bfs::path target = folder / entry.filename();
  for (int n = 1; bfs::exists(bfs::symlink_status(target)); ++n)
    target = folder / (entry.filename().string() + "." + std::to_string(n));
  vimo::fs::make_writable(entry);
  bfs::rename(entry, target);
  VIMO_WARNING("moved %s to %s", entry.string(), target.string());
  return target;
}

}  // namespace

void State::restore_transactions() {
  VIMO_ASSERT(transactions.empty());
  bfs::path directory = config.transactions_directory(session_user().id);
  bfs::path quarantine_folder =
      bfs::path(config.user_data_directory(session_user().id)) / texts::quarantine_folder;
  VIMO_LOG(2, "%s: restoring transactions from %s", *this, directory.string());
  make_private_directories(directory);
  clear_aside(config.removing_directory(session_user().id));
  std::vector<bfs::path> entries;
  for (const bfs::directory_entry& entry : bfs::directory_iterator(directory))
    entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  // Each snapshot is a file read and decoded: thousands of them would hold
  // the engine thread for seconds.
  SessionSlice slice(*this);
  for (const bfs::path& entry : entries) {
    if (!slice.step()) {
      VIMO_LOG(2, "%s: the session ended while its transactions were restored", *this);
      return;
    }
    VIMO_LOG(2, "%s: snapshot %s", *this, entry.string());
    try {
      TransactionSnapshot snapshot = read_snapshot(entry / texts::snapshot_file);
      if (snapshot.record->id.empty())
        VIMO_LOG(2, "%s: %s was never created on the server", *this, entry.string());
      else if (find_transaction(snapshot.record->id))
        throw UnusableSnapshot(vimo::format_string(texts::duplicate_snapshot, snapshot.record->id));
      std::uint32_t id = next_transaction_id();
      auto transaction = std::make_unique<Transaction>(*this, id, snapshot, entry, identity);
      transactions.emplace(id, std::move(transaction));
    } catch (const UnusableSnapshot& e) {
      set_aside(entry, quarantine_folder, e.what());
    } catch (const UnknownStatus& e) {
      set_aside(entry, quarantine_folder, e.what());
    } catch (const TransactionError& e) {
      set_aside(entry, quarantine_folder, e.what());
    } catch (const std::exception& e) {
      // A server that does not answer now may answer at the next login.
      VIMO_WARNING("%s: %s kept for the next login: %s", *this, entry.string(), e.what());
    }
  }
}

void State::set_aside(const bfs::path& entry, const bfs::path& folder, const std::string& why) {
  VIMO_WARNING("%s: %s: %s", *this, entry.string(), why);
  try {
    const bfs::path target = quarantine(entry, folder);
    config.set_aside->add(SetAsideFile{entry.string(), target.string(), why});
  } catch (const std::exception& failure) {
    VIMO_ERROR("%s: cannot move %s aside: %s", *this, entry.string(), failure.what());
  }
}

}  // namespace engine
