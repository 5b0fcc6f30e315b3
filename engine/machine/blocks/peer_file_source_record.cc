// The sending file source's saved record: its files, progress and the content
// key sealed for this user's own key pair.
#include "engine/machine/blocks/peer_file_source.hh"

#include <boost/filesystem/operations.hpp>
#include <nlohmann/json.hpp>

#include "crypto/raw_form.hh"
#include "engine/config/private_files.hh"
#include "engine/machine/blocks/peer_limits.hh"
#include "engine/machine/blocks/sealed_blocks.hh"
#include "engine/machine/file_names.hh"
#include "vimo/bytes/base64.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.FileSource");

namespace engine {
namespace machine {

namespace bfs = boost::filesystem;
using json = nlohmann::json;

FileSource::FileSource(const crypto::KeyPair& own, const bfs::path& snapshot,
                       SetAsideFiles* set_aside)
    : own_(&own), snapshot_(snapshot), saver_(snapshot), content_key_(sealing_transfer_key()) {
  boost::system::error_code error;
  const bool found = bfs::exists(bfs::symlink_status(snapshot_, error));
  const bool loaded =
      read_or_set_aside(snapshot_, limits::record_max, "file source snapshot", set_aside,
                        Unreadable::set_aside, [this](const std::string& text) { load(text); });
  const bool replaced = found && !loaded;
  if (replaced) {
    VIMO_WARNING("the snapshot %s is unreadable, starting afresh", snapshot_.string());
    files_.clear();
  }
  // A fresh source is saved once its files are added; one that replaces
  // an unreadable snapshot at once.
  if (replaced) save();
  block_key_ = crypto::BlockKey(content_key_);
}

void FileSource::load(const std::string& text) {
  const json record = json::parse(text);
  const std::string sealed = record.at("key").get<std::string>();
  const vimo::Buffer bytes = vimo::base64::decode(vimo::ReadOnlyWeakBuffer(sealed));
  crypto::SecretKey key =
      own_->private_key().decrypt_object<crypto::SecretKey>(crypto::Bytes(bytes));
  std::vector<SentFile> files;
  for (const auto& e : record.at("files")) {
    SentFile f;
    f.root = name_from_json(e.at("root"));
    f.relative = name_from_json(e.at("relative"));
    f.size = e.at("size").get<std::uint64_t>();
    f.modified = e.at("modified").get<std::int64_t>();
    // Older snapshots kept neither: what they kept is compared.
    f.changed = e.contains("changed") ? e.at("changed").get<std::int64_t>() : 0;
    f.inode = e.contains("inode") ? e.at("inode").get<std::uint64_t>() : 0;
    f.progress = e.at("progress").get<std::uint64_t>();
    // Snapshots of older versions kept no count of what was handed out.
    f.sent = e.contains("sent") ? e.at("sent").get<std::uint64_t>() : f.progress;
    // Older snapshots kept none either: an upload of them starts afresh.
    f.stored = e.contains("stored") ? e.at("stored").get<std::uint64_t>() : 0;
    if (f.progress > f.size || f.sent > f.size || f.progress > f.sent || f.stored > f.size)
      throw vimo::Error("a file's progress passes its size");
    files.push_back(std::move(f));
  }
  content_key_ = std::move(key);
  files_ = std::move(files);
  VIMO_LOG(2, "resumed %s files from %s", files_.size(), snapshot_.string());
}

std::string FileSource::snapshot_text() const {
  json entries = json::array();
  for (const auto& f : files_)
    entries.push_back({{"root", name_json(f.root)},
                       {"relative", name_json(f.relative)},
                       {"size", f.size},
                       {"modified", f.modified},
                       {"changed", f.changed},
                       {"inode", f.inode},
                       {"progress", f.progress},
                       {"sent", f.sent},
                       {"stored", f.stored}});
  crypto::Bytes plain = crypto::raw_form(content_key_);
  const crypto::Bytes sealed = own_->public_key().encrypt(plain);
  plain.wipe();
  const json record = {{"key", vimo::base64::encode(sealed.buffer()).string()}, {"files", entries}};
  return record.dump();
}

void FileSource::save() {
  // Whatever asked for it, this is the save the next one counts from.
  unsaved_bytes_ = 0;
  saved_at_ = std::chrono::steady_clock::now();
  saver_.save(snapshot_text());
}

void FileSource::save_later() {
  unsaved_bytes_ = 0;
  saved_at_ = std::chrono::steady_clock::now();
  saver_.post(snapshot_text());
}

void FileSource::save_now_and_then() {
  const auto now = std::chrono::steady_clock::now();
  if (unsaved_bytes_ < limits::record_save_bytes && now - saved_at_ < limits::record_save_period)
    return;
  // Served calls go on while the pool writes it.
  save_later();
}

void FileSource::remove_snapshot() { saver_.remove(); }

void FileSource::set_peer_key(const crypto::PublicKey& key) {
  if (peer_key_) throw vimo::Error("the peer's key is set already");
  peer_key_ = std::make_unique<crypto::PublicKey>(key);
}

crypto::Bytes FileSource::encrypted_key() const {
  if (!peer_key_) throw vimo::Error("no key of the peer to seal the transfer key with");
  crypto::Bytes plain = crypto::raw_form(content_key_);
  crypto::Bytes sealed = peer_key_->encrypt(plain);
  plain.wipe();
  return sealed;
}

crypto::Bytes FileSource::key_statement(const std::string& transaction_id) const {
  return sign_key_statement(own_->private_key(), encrypted_key(), transaction_id, info());
}

}  // namespace machine
}  // namespace engine
