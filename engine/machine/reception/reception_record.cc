// The reception's resume record: what arrived of which file, and where.
#include "engine/machine/reception/reception.hh"

#include <boost/filesystem/operations.hpp>
#include <nlohmann/json.hpp>

#include "engine/config/private_files.hh"
#include "engine/machine/blocks/peer_limits.hh"
#include "engine/machine/file_names.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.Reception");

namespace engine {
namespace machine {

namespace bfs = boost::filesystem;
using json = nlohmann::json;

std::string Reception::record_text() const {
  json entries = json::array();
  for (const auto& f : files_) {
    // Files are prepared in their order: the record holds those that were,
    // and the rest are known again from the sender's list.
    if (f.local.empty()) break;
    json local = json::array();
    for (const auto& c : f.local) local.push_back(name_json(c));
    // Only what is on disk counts: the rest is written again after a stop.
    entries.push_back({{"id", f.id},
                       {"path", name_json(f.path)},
                       {"size", f.size},
                       {"local", local},
                       {"partial", name_json(f.partial)},
                       {"progress", f.placed ? f.size : f.synced},
                       {"placed", f.placed},
                       {"digests", f.placed ? std::vector<std::string>() : f.digests}});
  }
  const json record = {{"root", name_json(root_)},
                       {"total", total_},
                       {"piece", piece_bytes_},
                       {"sealed", sealed_promised_},
                       {"files", entries}};
  return record.dump();
}

void Reception::save_record() {
  unsaved_bytes_ = 0;
  saved_at_ = std::chrono::steady_clock::now();
  record_.save(record_text());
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
    f.path = name_from_json(e.at("path"));
    f.size = e.at("size").get<std::uint64_t>();
    for (const auto& c : e.at("local")) f.local.push_back(name_from_json(c));
    // Records of older versions name no partial file: it was the usual one.
    if (e.contains("partial"))
      f.partial = name_from_json(e.at("partial"));
    else if (!f.local.empty())
      f.partial = partial_name(f.local.back());
    f.progress = e.at("progress").get<std::uint64_t>();
    f.placed = e.at("placed").get<bool>();
    f.synced = f.progress;
    if (e.contains("digests")) f.digests = e.at("digests").get<std::vector<std::string>>();
    // Earlier versions also wrote the files not prepared yet, which have
    // no local name: the prepared ones end there.
    if (f.local.empty() && f.partial.empty() && f.progress == 0 && !f.placed) break;
    if (f.id != files_.size() || f.progress > f.size || f.local.empty() || f.partial.empty() ||
        f.digests.size() > (f.progress + piece_bytes_ - 1) / piece_bytes_)
      throw vimo::Error("the reception record does not hold its files in order");
    for (const auto& c : f.local) checked_components(c);
    checked_components(f.partial);
    files_.push_back(std::move(f));
  }
  known_ = true;
  restored_ = true;
  VIMO_LOG(2, "restored a reception of %s files into %s", files_.size(), loggable_name(root_));
}

void Reception::remove_record() { record_.remove(); }

}  // namespace machine
}  // namespace engine
