// The reception's resume record: what arrived of which file, and where. It
// is a journal (engine/config/journaled_record.hh): a save writes the lines
// of the files that changed since the one before, so that what a round
// costs follows what it counted, not the files that came before it.
#include "engine/machine/reception/reception.hh"

#include <algorithm>

#include <boost/filesystem/operations.hpp>
#include <nlohmann/json.hpp>

#include "engine/machine/blocks/peer_limits.hh"
#include "engine/machine/file_names.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.Reception");

namespace engine {
namespace machine {

namespace bfs = boost::filesystem;
using json = nlohmann::json;

namespace {
/// The line that ends an attempt in order: nothing is written into the
/// files any more, and what the record counts was synced.
constexpr const char* in_order_line = "{\"in_order\":true}";
/// The line that says the sender sealed its blocks for this reception.
constexpr const char* sealed_line = "{\"sealed\":true}";
}  // namespace

JournaledRecord::Form Reception::record_form() {
  JournaledRecord::Form form;
  form.head = [this] { return record_head(); };
  form.count = [this] { return files_.size(); };
  form.line = [this](std::size_t i, bool whole) { return record_line(i, whole); };
  return form;
}

std::string Reception::record_head() const {
  return json{{"root", name_json(root_)},
              {"total", total_},
              {"piece", piece_bytes_},
              {"sealed", sealed_promised_}}
      .dump();
}

std::string Reception::record_line(std::size_t index, bool whole) {
  ReceivedFile& f = files_[index];
  // Files are prepared in their order: the record holds those that were,
  // and the rest are known again from the sender's list.
  if (!f.named()) return {};
  json local = json::array();
  for (const auto& c : local_folder(f)) local.push_back(name_json(c));
  local.push_back(name_json(local_name(f)));
  // Only what is on disk counts: the rest is written again after a stop.
  // A placed file is so only once its folder is synced; till then it is
  // whole under the digests of its partial file.
  const std::size_t from = whole || f.settled ? 0 : std::min(f.recorded_digests, f.digests.size());
  json digests = json::array();
  if (!f.settled)
    for (std::size_t i = from; i < f.digests.size(); ++i) digests.push_back(f.digests[i]);
  f.recorded_digests = f.settled ? 0 : f.digests.size();
  json line = {{"id", f.id},
               {"path", name_json(path_of(f))},
               {"size", f.size},
               {"local", local},
               {"partial", name_json(partial_leaf(f))},
               {"progress", f.settled ? f.size : f.synced},
               {"placed", f.settled},
               {"from", from},
               {"digests", digests}};
  if (f.checked) line["checked"] = true;
  return line.dump();
}

void Reception::changed(ReceivedFile& file) {
  file.checked = false;
  record_.touch(file.id);
}

void Reception::set_progress(ReceivedFile& file, std::uint64_t progress) {
  received_ = received_ - file.progress + progress;
  file.progress = progress;
}

void Reception::cut_digests(ReceivedFile& file, std::size_t keep) {
  if (file.digests.size() > keep) file.digests.resize(keep);
  file.recorded_digests = std::min(file.recorded_digests, keep);
}

void Reception::save_record() {
  unsaved_bytes_ = 0;
  saved_at_ = std::chrono::steady_clock::now();
  record_.save();
}

void Reception::save_record_now_and_then() {
  const auto now = std::chrono::steady_clock::now();
  if (unsaved_bytes_ < limits::record_save_bytes && now - saved_at_ < limits::record_save_period)
    return;
  unsaved_bytes_ = 0;
  saved_at_ = now;
  // The keeper syncs what was counted and saves the record; the readers
  // and the writer go on meanwhile.
  round_wanted_.open();
}

void Reception::check_loaded(const ReceivedFile& f, const std::vector<std::string>& local,
                             const std::string& partial) const {
  if (f.progress > f.size || local.empty() || partial.empty() ||
      f.digests.size() > (f.progress + piece_bytes_ - 1) / piece_bytes_)
    throw vimo::Error("the reception record does not hold its files in order");
  for (const auto& c : local) checked_components(c);
  checked_components(partial);
}

void Reception::load_record(const std::string& text) {
  const json record = json::parse(text);
  root_ = name_from_json(record.at("root"));
  total_ = record.at("total").get<std::uint64_t>();
  // Records of older versions hold no digests.
  if (record.contains("piece")) piece_bytes_ = record.at("piece").get<std::uint64_t>();
  if (piece_bytes_ == 0 || piece_bytes_ > limits::block_size_max * 64)
    throw vimo::Error("the reception record has pieces of an unusable size");
  // Records of older versions did not say whether the sender sealed.
  sealed_promised_ = record.contains("sealed") && record.at("sealed").get<bool>();
  for (const auto& e : record.at("files")) {
    ReceivedFile f;
    f.id = e.at("id").get<std::uint32_t>();
    set_path(f, name_from_json(e.at("path")));
    f.size = e.at("size").get<std::uint64_t>();
    std::vector<std::string> local;
    for (const auto& c : e.at("local")) local.push_back(name_from_json(c));
    // Records of older versions name no partial file: it was the usual one.
    std::string partial;
    if (e.contains("partial"))
      partial = name_from_json(e.at("partial"));
    else if (!local.empty())
      partial = partial_name(local.back());
    f.progress = e.at("progress").get<std::uint64_t>();
    f.placed = e.at("placed").get<bool>();
    f.settled = f.placed;
    f.synced = f.progress;
    if (e.contains("digests")) f.digests = e.at("digests").get<std::vector<std::string>>();
    // Earlier versions also wrote the files not prepared yet, which have
    // no local name: the prepared ones end there.
    if (local.empty() && partial.empty() && f.progress == 0 && !f.placed) break;
    if (f.id != files_.size())
      throw vimo::Error("the reception record does not hold its files in order");
    check_loaded(f, local, partial);
    set_names(f, local, partial);
    files_.push_back(std::move(f));
  }
  known_ = true;
  restored_ = true;
}

void Reception::load_head(const std::string& text) {
  const json head = json::parse(text);
  root_ = name_from_json(head.at("root"));
  total_ = head.at("total").get<std::uint64_t>();
  piece_bytes_ = head.at("piece").get<std::uint64_t>();
  sealed_promised_ = head.value("sealed", false);
  if (piece_bytes_ == 0 || piece_bytes_ > limits::block_size_max * 64)
    throw vimo::Error("the reception record has pieces of an unusable size");
  known_ = true;
  restored_ = true;
}

void Reception::load_line(const std::string& text) {
  const json e = json::parse(text);
  if (e.contains("sealed")) {
    sealed_promised_ = e.at("sealed").get<bool>() || sealed_promised_;
    return;
  }
  if (e.contains("in_order")) {
    // What the record counted up to here was left in order.
    for (const std::uint32_t i : since_in_order_) files_[i].checked = true;
    since_in_order_.clear();
    return;
  }
  const auto id = e.at("id").get<std::uint32_t>();
  if (id >= limits::files_max)
    throw vimo::Error("the reception record does not hold its files in order");
  // The line of a file that had to reach the disk at once (before a folder
  // is made for it) can come before those of the files named just before
  // it, whose lines were still on their way; they follow, or a stop came
  // first and those files are named again. Until then they are as files
  // not prepared yet: agree() gives them the sender's names.
  while (files_.size() <= id) {
    files_.emplace_back();
    files_.back().id = static_cast<std::uint32_t>(files_.size() - 1);
  }
  ReceivedFile& f = files_[id];
  set_path(f, name_from_json(e.at("path")));
  f.size = e.at("size").get<std::uint64_t>();
  std::vector<std::string> local;
  for (const auto& c : e.at("local")) local.push_back(name_from_json(c));
  const std::string partial = name_from_json(e.at("partial"));
  f.progress = e.at("progress").get<std::uint64_t>();
  f.synced = f.progress;
  f.placed = e.at("placed").get<bool>();
  f.settled = f.placed;
  f.checked = e.value("checked", false);
  if (!f.checked) since_in_order_.push_back(id);
  // A line carries the digests after those of the file's line before.
  const auto from = e.at("from").get<std::size_t>();
  if (from <= f.digests.size()) {
    f.digests.resize(from);
    for (const auto& d : e.at("digests")) f.digests.push_back(d.get<std::string>());
  } else {
    // Lines in between did not reach the disk: only what the digests
    // held cover counts.
    VIMO_WARNING("the record misses digests of %s: it counts only what they cover",
                 loggable_name(path_of(f)));
    f.progress = std::min(f.progress, f.digests.size() * piece_bytes_);
    f.synced = f.progress;
    f.placed = false;
  }
  f.recorded_digests = f.digests.size();
  if (f.placed) {
    f.digests.clear();
    f.digests.shrink_to_fit();
  }
  check_loaded(f, local, partial);
  set_names(f, local, partial);
}

void Reception::promise_sealed() {
  if (sealed_promised_) return;
  sealed_promised_ = true;
  // In the record from its next save on, whatever its base says.
  record_.note(sealed_line);
}

void Reception::end_in_order() {
  try {
    // What was counted is synced and recorded, the whole files placed and
    // their folders synced, before the line that says so.
    for (int round = 0; round < 3 && round_pending(); ++round) durable_round();
    if (round_pending()) return;
    record_.note(in_order_line);
    save_record();
    for (auto& f : files_) f.checked = true;
  } catch (const std::exception& e) {
    VIMO_WARNING("the reception record was not saved: %s", e.what());
  }
}

void Reception::remove_record() { record_.remove(); }

}  // namespace machine
}  // namespace engine
