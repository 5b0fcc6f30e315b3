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

namespace {
/// A file of a snapshot, checked, and its root's and relative paths;
/// raises what it does not hold.
SentFile file_of(const json& e, std::string& root, std::string& relative) {
  SentFile f;
  root = name_from_json(e.at("root"));
  relative = name_from_json(e.at("relative"));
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
  return f;
}
}  // namespace

FileSource::FileSource(const crypto::KeyPair& own, const bfs::path& snapshot,
                       SetAsideFiles* set_aside)
    : own_(&own),
      snapshot_(snapshot),
      record_(snapshot, snapshot_form()),
      content_key_(sealing_transfer_key()) {
  boost::system::error_code error;
  const bool found = bfs::exists(bfs::symlink_status(snapshot_, error));
  const crypto::SecretKey fresh = content_key_;
  RecordJournal::Reader reader;
  reader.whole = [this](const std::string& text) { load(text); };
  reader.head = [this](const std::string& text) { load_head(text); };
  reader.line = [this](const std::string& text) { load_line(text); };
  const bool loaded = found && record_.read(reader, "file source snapshot", set_aside);
  const bool replaced = found && !loaded;
  if (replaced) {
    VIMO_WARNING("the snapshot %s is unreadable, starting afresh", snapshot_.string());
    files_.clear();
    content_key_ = fresh;
  }
  for (const auto& f : files_) {
    total_size_ += f.size;
    transferred_ += f.progress;
  }
  if (loaded) VIMO_LOG(2, "resumed %s files from %s", files_.size(), snapshot_.string());
  // A fresh source is saved once its files are added; one that replaces
  // an unreadable snapshot at once.
  if (replaced) save();
  block_key_ = crypto::BlockKey(content_key_);
}

void FileSource::load(const std::string& text) {
  const json record = json::parse(text);
  load_head(json{{"key", record.at("key")}}.dump());
  std::vector<SentFile> files;
  std::string root, relative;
  for (const auto& e : record.at("files")) {
    files.push_back(file_of(e, root, relative));
    files.back().root = roots_.number(root);
    set_relative(files.back(), relative);
  }
  files_ = std::move(files);
}

void FileSource::load_head(const std::string& text) {
  const json head = json::parse(text);
  const std::string sealed = head.at("key").get<std::string>();
  const vimo::Buffer bytes = vimo::base64::decode(vimo::ReadOnlyWeakBuffer(sealed));
  content_key_ = own_->private_key().decrypt_object<crypto::SecretKey>(crypto::Bytes(bytes));
}

void FileSource::load_line(const std::string& text) {
  const json e = json::parse(text);
  const auto index = e.at("i").get<std::size_t>();
  if (index > files_.size()) throw vimo::Error("the snapshot does not hold its files in order");
  std::string root, relative;
  SentFile f = file_of(e, root, relative);
  f.root = roots_.number(root);
  set_relative(f, relative);
  if (index == files_.size())
    files_.push_back(std::move(f));
  else
    files_[index] = std::move(f);
}

JournaledRecord::Form FileSource::snapshot_form() {
  JournaledRecord::Form form;
  form.head = [this] {
    crypto::Bytes plain = crypto::raw_form(content_key_);
    const crypto::Bytes sealed = own_->public_key().encrypt(plain);
    plain.wipe();
    return json{{"key", vimo::base64::encode(sealed.buffer()).string()}}.dump();
  };
  form.count = [this] { return files_.size(); };
  // A file's line is short: it says all of it, in a base and in the
  // journal alike.
  form.line = [this](std::size_t i, bool) { return snapshot_line(i); };
  return form;
}

std::string FileSource::snapshot_line(std::size_t index) const {
  const SentFile& f = files_[index];
  return json{
      {"i", index},        {"root", name_json(root_of(f))}, {"relative", name_json(relative_of(f))},
      {"size", f.size},    {"modified", f.modified},        {"changed", f.changed},
      {"inode", f.inode},  {"progress", f.progress},        {"sent", f.sent},
      {"stored", f.stored}}
      .dump();
}

void FileSource::raise_progress(std::uint32_t id, std::uint64_t to) {
  SentFile& f = files_[id];
  if (to <= f.progress) return;
  transferred_ += to - f.progress;
  f.progress = to;
  record_.touch(id);
}

void FileSource::save() {
  // Whatever asked for it, this is the save the next one counts from.
  unsaved_bytes_ = 0;
  saved_at_ = std::chrono::steady_clock::now();
  record_.save();
}

void FileSource::save_later() {
  unsaved_bytes_ = 0;
  saved_at_ = std::chrono::steady_clock::now();
  record_.post();
}

void FileSource::save_now_and_then() {
  const auto now = std::chrono::steady_clock::now();
  if (unsaved_bytes_ < limits::record_save_bytes && now - saved_at_ < limits::record_save_period)
    return;
  // Served calls go on while the pool writes it.
  save_later();
}

void FileSource::remove_snapshot() { record_.remove(); }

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
  return sign_key_statement(own_->private_key(), encrypted_key(), transaction_id, files_digest());
}

}  // namespace machine
}  // namespace engine
