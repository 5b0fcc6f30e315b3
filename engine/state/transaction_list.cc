// The transactions of the signed-in user: creation, lookup and records.
#include <atomic>

#include "engine/state/state.hh"
#include "engine/transactions/builtin_transaction.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("engine.transactions");

namespace engine {

namespace {

std::atomic<std::uint32_t> last_transaction_id{0};

constexpr const char* builtin_key = "";
constexpr const char* builtin_name = "Tolvane";
constexpr const char* builtin_handle = "tolvane@local";
constexpr const char* builtin_status = "ok";
constexpr const char* builtin_text = "the sender built into this program";

// The built-in sender, made once per process.
const server::User& builtin_sender() {
  static const server::User sender(builtin_handle, builtin_name, builtin_handle, builtin_status,
                                   {vimo::UUID::random()}, builtin_text);
  (void)builtin_key;
  return sender;
}

// The built-in sender's picture: a small PNG of one blue pixel.
const std::vector<std::uint8_t>& builtin_picture() {
  static const std::vector<std::uint8_t> bytes = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
      0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x08,
      0xd7, 0x63, 0x60, 0x60, 0xf8, 0x0f, 0x00, 0x01, 0x04, 0x01, 0x00, 0x5f, 0x3d, 0xd2,
      0x8c, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  return bytes;
}

}  // namespace

std::uint32_t State::next_transaction_id() { return ++last_transaction_id; }

std::uint32_t State::create_link(const Transaction::Files& files, const std::string& message,
                                 bool flag) {
  VIMO_LOG(2, "%s: new link of %s files", *this, files.size());
  std::uint32_t id = next_transaction_id();
  auto transaction = std::make_unique<Transaction>(*this, id, files, message, flag, identity);
  transactions.emplace(id, std::move(transaction));
  return id;
}

Transaction& State::send_files(const std::string& recipient, Transaction::Files files,
                               const std::string& message) {
  VIMO_LOG(2, "%s: sending to %s", *this, recipient);
  std::uint32_t id = next_transaction_id();
  auto transaction =
      std::make_unique<Transaction>(*this, id, recipient, std::move(files), message, identity);
  return *transactions.emplace(id, std::move(transaction)).first->second;
}

Transaction& State::send_files_alt(const std::string& recipient, const vimo::UUID& device,
                                   Transaction::Files files, const std::string& message) {
  VIMO_LOG(2, "%s: sending to %s on %s", *this, recipient, device);
  std::uint32_t id = next_transaction_id();
  auto transaction = std::make_unique<Transaction>(*this, id, recipient, device, std::move(files),
                                                   message, identity);
  return *transactions.emplace(id, std::move(transaction)).first->second;
}

std::uint32_t State::start_builtin_reception(const std::string& files, std::int64_t delay) {
  VIMO_LOG(2, "%s: built-in reception of %s", *this, files);
  const server::User& sender = builtin_sender();
  store_user(sender, false, false);
  std::uint32_t user = user_ids_by_key.at(sender.id);
  if (!avatars.count(user)) {
    const auto& picture = builtin_picture();
    avatars.emplace(user, vimo::Buffer(picture.data(), picture.size()));
    deliver(AvatarChanged(user));
  }
  std::uint32_t id = next_transaction_id();
  auto transaction = std::make_unique<BuiltinTransaction>(*this, id, sender, files, delay);
  transactions.emplace(id, std::move(transaction));
  return id;
}

void State::signal_transaction(std::uint32_t id, bool flag) {
  Transaction& transaction = *transactions.at(id);
  if (flag)
    transaction.yes_barrier.open();
  else
    transaction.no_barrier.open();
}

Transaction* State::find_transaction(const std::string& server_id) {
  if (server_id.empty()) return nullptr;
  for (auto& [id, transaction] : transactions)
    if (transaction->record && transaction->record->id == server_id) return transaction.get();
  return nullptr;
}

namespace {

// The transaction `id`; null for one not listed yet.
const Transaction* listed(
    const std::unordered_map<std::uint32_t, std::unique_ptr<Transaction>>& all, std::uint32_t id) {
  auto found = all.find(id);
  return found == all.end() ? nullptr : found->second.get();
}

PeerTransaction peer_record(std::uint32_t id, const server::PeerTransaction& record,
                            std::int32_t status, std::uint32_t sender, std::uint32_t recipient,
                            const Transaction* known) {
  PeerTransaction shown(
      id, status, sender, record.sender_device_id, recipient, record.recipient_device_id,
      record.real_1, record.files, record.number_2, record.flag_1, record.text_4,
      DeviceReference{record.peer_endpoint.user_id, record.peer_endpoint.device_id}, record.id);
  if (known) {
    shown.reason = known->reason;
    shown.refusal = known->refusal;
  }
  return shown;
}

}  // namespace

PeerTransaction State::peer_transaction_record(std::uint32_t id,
                                               const server::PeerTransaction& record,
                                               std::int32_t status) {
  std::uint32_t sender = user_id(record.sender_id);
  std::uint32_t recipient = user_id_or_zero(record.recipient_id);
  return peer_record(id, record, status, sender, recipient, listed(transactions, id));
}

PeerTransaction State::known_peer_transaction_record(std::uint32_t id,
                                                     const server::PeerTransaction& record,
                                                     std::int32_t status) {
  auto known = [this](const std::string& key) -> std::uint32_t {
    auto found = user_ids_by_key.find(key);
    return found == user_ids_by_key.end() ? 0 : found->second;
  };
  return peer_record(id, record, status, known(record.sender_id), known(record.recipient_id),
                     listed(transactions, id));
}

LinkTransaction State::link_transaction_record(std::uint32_t id,
                                               const server::LinkTransaction& record,
                                               std::int32_t status) {
  std::int64_t size = 0;
  for (const auto& file : record.files) size += file.second;
  std::string title = record.text_a;
  return LinkTransaction(id, title, record.real_1, record.text_b, record.text_c,
                         static_cast<std::int32_t>(record.count_a), size, status,
                         record.sender_device_id, record.text_d, record.id,
                         record.option_flag.value_or(false));
}

void State::clear_transactions() { transactions.clear(); }

}  // namespace engine
