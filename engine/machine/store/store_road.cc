#include "engine/machine/store/store_road.hh"

#include <algorithm>

#include <boost/filesystem/operations.hpp>

#include "engine/machine/blocks/peer_file_source.hh"
#include "engine/machine/machine_host.hh"
#include "engine/machine/store/store_access.hh"
#include "engine/machine/transfer_machine.hh"
#include "engine/texts.hh"
#include "engine/transfer/cloud_buffer.hh"
#include "engine/transfer/directory_buffer.hh"
#include "net/procedures/procedure.hh"
#include "sched/core/wait.hh"
#include "sched/sync/scope.hh"
#include "server/client/client.hh"
#include "server/records/answers.hh"
#include "server/records/device.hh"
#include "server/records/peer_transaction.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transfer.StoreRoad");

namespace engine {
namespace machine {

namespace {
constexpr const char* folder_name = "stored-copies";
constexpr const char* worker_name = "stored block %s";
constexpr std::int32_t workers = 8;
/// Bytes a run uploads before it starts recording an acknowledged position.
constexpr std::uint64_t acknowledge_after = 999999;

struct Position {
  std::uint32_t file = 0;
  std::uint64_t offset = 0;
  bool operator<(const Position& other) const {
    return file != other.file ? file < other.file : offset < other.offset;
  }
};
}  // namespace

StoreBlockSource::StoreBlockSource(std::unique_ptr<transfer::TransferBuffer> buffer)
    : buffer_(std::move(buffer)) {}
vimo::Version StoreBlockSource::version() { return buffer_->version(); }
std::uint64_t StoreBlockSource::file_count() { return buffer_->count(); }
std::uint64_t StoreBlockSource::total_size() { return buffer_->full_size(); }
std::uint64_t StoreBlockSource::file_size(std::uint32_t file) { return buffer_->file_size(file); }
std::string StoreBlockSource::file_path(std::uint32_t file) { return buffer_->file_name(file); }
FileList StoreBlockSource::file_list() { return buffer_->files(); }
FileSetInfo StoreBlockSource::file_set() {
  return FileSetInfo{buffer_->count(), buffer_->full_size(), buffer_->files()};
}
crypto::Bytes StoreBlockSource::read_block_v1(std::uint32_t, std::uint64_t, std::uint64_t) {
  throw vimo::Error("the stored copy keeps blocks under the transfer key only");
}
crypto::Bytes StoreBlockSource::read_block_v2(std::uint32_t file, std::uint64_t offset,
                                              std::uint64_t size) {
  return buffer_->read(file, offset, size);
}
crypto::Bytes StoreBlockSource::read_block_v3(std::uint32_t file, std::uint64_t offset,
                                              std::uint64_t size, std::uint64_t) {
  return buffer_->read(file, offset, size);
}
void StoreBlockSource::report_progress(std::uint64_t) {}
crypto::Bytes StoreBlockSource::key_statement() {
  if (!buffer_->sealed_blocks()) throw vimo::Error("the stored copy holds no signed key");
  return buffer_->key();
}
SealedBlock StoreBlockSource::read_sealed(std::uint32_t file, std::uint64_t offset,
                                          std::uint64_t size, std::uint64_t) {
  if (!buffer_->sealed_blocks()) throw vimo::Error("the stored copy holds no sealed blocks");
  auto chunk = std::make_shared<crypto::Bytes>(buffer_->read(file, offset, size));
  SealedBlock block;
  block.data = chunk->data();
  block.size = chunk->size();
  block.owner = std::move(chunk);
  return block;
}
crypto::Bytes StoreBlockSource::transfer_key() { return buffer_->key(); }
void StoreBlockSource::finish() { buffer_->end(); }

StoreRoad::StoreRoad(MachineHost& host) : host_(host) {}

std::unique_ptr<transfer::TransferBuffer> StoreRoad::buffer(TransferMachine& machine,
                                                            const FileList* files,
                                                            std::uint64_t total,
                                                            const crypto::Bytes* key) {
  const std::string id = machine.transaction_id();
  const std::string folder = vimo::os::getenv(texts::env_stored_copy_folder, "");
  if (!folder.empty()) {
    const boost::filesystem::path root = boost::filesystem::path(folder) / folder_name;
    if (files)
      return std::make_unique<transfer::DirectoryBuffer>(id, root, files->size(), total, *files,
                                                         *key, true);
    return std::make_unique<transfer::DirectoryBuffer>(id, root);
  }
  // The service answers an access query (an update without status) with
  // where the transfer's stored copy lives.
  MachineHost& host = host_;
  LocationSource source = [&host, id](bool) {
    const server::Device& device = host.current_device();
    server::TransferUpdate answer = host.require_logged_in(true).update_transaction(
        id, boost::none, device.id, device.name.get(), boost::none);
    return std::move(answer.location);
  };
  // The receiving side has no other road to the stored copy: it asks
  // until the service answers. A sender's failed attempt goes back to
  // waiting for the recipient instead.
  if (!files) source = retried_location(std::move(source));
  auto client = std::make_unique<StoreClient>(source);
  auto report = [&machine](const objectstore::RequestError& e, bool again) {
    VIMO_WARNING("%s: stored copy: %s%s", machine, e.what(), again ? ", trying again" : "");
    machine.report_request_retry(e, again);
  };
  if (files)
    return std::make_unique<transfer::CloudBuffer>(std::move(client), id, report, files->size(),
                                                   total, *files, *key, true);
  return std::make_unique<transfer::CloudBuffer>(std::move(client), id, report);
}

std::uint64_t StoreRoad::send(PeerStoreSender& sender) {
  TransferMachine& machine = sender.sending_machine();
  VIMO_LOG_SCOPE(2, "%s: sending through the stored copy", machine);
  FileSource& source = sender.file_source();
  sender.obtain_peer_key(true);
  source.save();
  const FileList files = source.files();
  const std::uint64_t total = source.total_size();
  // The blocks go sealed with authenticated encryption, the key signed for
  // this transaction and these files: the store cannot change either.
  const crypto::Bytes statement = source.key_statement(machine.transaction_id());
  auto sink = buffer(machine, &files, total, &statement);

  // The next block to claim, every worker's last block, what is certainly
  // stored (the smallest of those), and whether the snapshot must be
  // saved. Changed only between waits: the coroutines never claim a block
  // twice.
  std::uint32_t file = 0;
  // Each file resumes where the stored copy certainly holds it, not at its
  // progress: a direct transfer before may have raised that past what the
  // receiver keeps, and the receiver reads from its own record.
  std::uint64_t next = files.empty() ? 0 : source.entries()[0].stored;
  std::vector<Position> positions(workers);
  std::uint64_t uploaded = 0, acknowledged = 0;
  bool save_due = false;
  auto worker = [&](std::size_t k) {
    while (true) {
      while (file < files.size() && next >= files[file].second) {
        ++file;
        next = file < files.size() ? source.entries()[file].stored : 0;
      }
      if (file >= files.size()) return;
      const std::uint32_t f = file;
      const std::uint64_t offset = next;
      next += stored_block_size;
      const std::uint64_t size = std::min(stored_block_size, files[f].second - offset);
      const net::RawResult answer = source.read_sealed(f, offset, size, acknowledged);
      if (save_due) {
        source.save();
        save_due = false;
      }
      // The sealed bytes, where the answer holds them.
      const std::size_t at = FileSource::sealed_offset(size);
      VIMO_ASSERT(answer.packet.size() >= at);
      const auto sealed = static_cast<vimo::ReadOnlyWeakBuffer::Size>(answer.packet.size() - at);
      sink->put(f, offset, size, vimo::ReadOnlyWeakBuffer(answer.packet.data() + at, sealed));
      uploaded += sealed;
      positions[k] = Position{f, offset};
      if (uploaded > acknowledge_after) {
        const Position low = *std::min_element(positions.begin(), positions.end());
        std::uint64_t before = 0;
        for (std::uint32_t i = 0; i < low.file; ++i) before += files[i].second;
        acknowledged = before + low.offset;
        source.mark_stored(low.file, low.offset);
        save_due = true;
      }
    }
  };
  {
    sched::Scope scope;
    for (std::size_t k = 0; k < static_cast<std::size_t>(workers); ++k)
      scope.run_background(vimo::format_string(worker_name, k), [&worker, k] { worker(k); });
    sched::wait(scope);
  }
  if (!files.empty()) source.read_encrypted_acknowledged(0, 0, 0, total);
  source.mark_stored(static_cast<std::uint32_t>(files.size()), 0);
  source.save();
  // The recipient goes to the stored copy when the service's record says
  // it is there, so the record, not the answer, says it was told.
  machine.tell_until_held(
      "that the files are stored",
      [&] {
        host_.require_logged_in(true).update_transaction(
            machine.transaction_id(), static_cast<server::TransactionStatus>(record_status::stored),
            vimo::UUID(), std::string(), boost::none);
      },
      [](const server::Transaction& record) {
        // Accepted or ended meanwhile is past it.
        const bool before = record.status == 0 || record.status == record_status::created;
        return before ? TransferMachine::Told::not_held : TransferMachine::Told::held;
      });
  VIMO_LOG(2, "%s: stored, %s bytes of blocks", machine, uploaded);
  return uploaded;
}

std::unique_ptr<BlockSource> StoreRoad::open(PeerStoreReceiver& receiver) {
  const std::string id = receiver.peer_record().id;
  try {
    return std::make_unique<StoreBlockSource>(
        buffer(receiver.receiving_machine(), nullptr, 0, nullptr));
  } catch (const transfer::DataUnavailable&) {
    VIMO_LOG(2, "no stored copy of %s", id);
    return nullptr;
  }
}

std::unique_ptr<PeerStoreRoad> make_peer_store_road(MachineHost& host) {
  return std::make_unique<StoreRoad>(host);
}

}  // namespace machine
}  // namespace engine
