// Transaction and link requests of server::Client.

#include "server/client/bodies.hh"
#include "server/client/client.hh"
#include "server/client/detail/methods.hh"
#include "server/errors.hh"
#include "server/wire_names.hh"
#include "vimo/core/log.hh"
#include "vimo/json/json.hh"

VIMO_LOG_COMPONENT("server.Client.transactions");

namespace server {

namespace key = wire::key;
namespace path = wire::path;
using vimo::serialization::Serializer;

namespace {

/// The polymorphic transaction the answer holds.
std::unique_ptr<Transaction> read_transaction(const Client& client, const std::string& where,
                                              http::Request& request) {
  ResponseReader reader(where, request, client.secrets());
  std::unique_ptr<Transaction> transaction;
  reader.serialize_polymorphic(transaction);
  return transaction;
}

}  // namespace

PeerTransaction Client::fetch_peer_transaction(const std::string& identifier) {
  std::string const where = detail::path(path::peer_transaction_path, identifier);
  http::Request request = this->request(where, http::GET, true);
  return detail::read_record<PeerTransaction>(*this, where, request);
}

RelayEndpoint Client::relay_endpoint(const std::string& identifier) {
  std::string const where = detail::path(path::relay_endpoint_path, identifier);
  http::Request request = this->request(where, http::GET, true);
  RelayEndpoint relay = detail::read_record<RelayEndpoint>(*this, where, request);
  if (relay.host.empty() || relay.port <= 0 || relay.port > 65535)
    throw IncompleteAnswerError(path::relay_endpoint_path, "where the relay listens");
  return relay;
}

std::vector<PeerTransaction> Client::fetch_peer_transactions(const std::vector<int>& statuses,
                                                             bool flag, int number) {
  std::string where = path::transactions_path;
  if (!statuses.empty()) {
    vimo::json::Array filter;
    for (int status : statuses) filter.push_back(static_cast<std::int64_t>(status));
    where = detail::path(path::transactions_filter_path, number, flag,
                         vimo::json::write_string(filter));
  }
  http::Request request = this->request(where, http::GET, true);
  return detail::read_value<std::vector<PeerTransaction>>(*this, where, request,
                                                          key::peer_transactions);
}

std::string Client::create_peer_transaction(const std::string& recipient,
                                            const std::vector<std::string>& files,
                                            std::int64_t number, const std::string& note) {
  auto body = serializer_body([&](Serializer& out) {
    std::string recipient_ref = recipient, note_text = note;
    std::vector<std::string> names = files;
    std::int64_t number_1 = number;
    out.serialize(key::recipient_ref, recipient_ref);
    out.serialize(key::files, names);
    out.serialize(key::number_1, number_1);
    out.serialize(key::note, note_text);
  });
  http::Request request = this->request(path::transactions_path, http::POST, body, true);
  std::string created =
      detail::read_value<std::string>(*this, path::transactions_path, request, key::created_id);
  if (created.empty()) throw IncompleteAnswerError(path::transactions_path, "the identifier");
  return created;
}

PeerTransactionCreated Client::save_peer_transaction(
    const std::string& recipient, const std::vector<std::string>& files, std::int64_t number_1,
    std::int64_t number_2, bool flag, const vimo::UUID& device, const std::string& note,
    const boost::optional<std::string>& identifier,
    const boost::optional<vimo::UUID>& recipient_device) {
  VIMO_LOG(2, "%s: saving a transaction%s", *this,
           recipient_device ? " for device " + recipient_device->to_string() : std::string());
  bool const update = identifier.has_value();
  std::string const where = update ? detail::path(path::transaction_item_path, *identifier)
                                   : std::string(path::transaction_save_path);
  auto body = serializer_body([&](Serializer& out) {
    std::string recipient_ref = recipient, note_text = note;
    std::vector<std::string> names = files;
    std::int64_t first = number_1, second = number_2;
    bool flag_1 = flag;
    vimo::UUID device_id = device;
    boost::optional<vimo::UUID> recipient_device_id = recipient_device;
    out.serialize(key::recipient_ref, recipient_ref);
    out.serialize(key::files, names);
    out.serialize(key::number_1, first);
    out.serialize(key::number_2, second);
    out.serialize(key::flag_1, flag_1);
    out.serialize(key::device_id, device_id);
    out.serialize(key::note, note_text);
    out.serialize(key::recipient_device_id, recipient_device_id);
  });
  http::Request request = this->request(where, update ? http::PUT : http::POST, body, true);
  PeerTransactionCreated created =
      detail::read_record<PeerTransactionCreated>(*this, where, request);
  if (created.created_id.empty()) throw IncompleteAnswerError(where, "the identifier");
  return created;
}

TransferUpdate Client::update_transaction(const std::string& identifier,
                                          const boost::optional<TransactionStatus>& status,
                                          const vimo::UUID& device, const std::string& device_text,
                                          const boost::optional<bool>& flag,
                                          const boost::optional<std::string>& end_reason,
                                          const boost::optional<Refusal>& end_refusal) {
  bool const with_device = status && (*status == status_accepted || *status == status_rejected);
  if (with_device && (device == vimo::UUID() || device_text.empty()))
    throw vimo::Error(vimo::format_string(
        "a transaction reaching status %s needs its device and the device's text", *status));
  VIMO_LOG(2, "%s: transaction %s to status %s", *this, identifier, status);
  if (flag) VIMO_LOG(2, "%s: with flag %s", *this, *flag);
  auto body = serializer_body([&](Serializer& out) {
    std::string id = identifier;
    out.serialize(key::transaction_id, id);
    if (status) {
      std::int32_t mode = *status;
      out.serialize(key::mode, mode);
    }
    if (with_device) {
      vimo::UUID device_id = device;
      std::string info = device_text;
      out.serialize(key::device_id, device_id);
      out.serialize(key::info_4, info);
    }
    boost::optional<bool> opt_flag = flag;
    out.serialize(key::opt_flag, opt_flag);
    boost::optional<std::string> reason = end_reason;
    out.serialize(key::end_reason, reason);
    boost::optional<Refusal> refusal = end_refusal;
    out.serialize(key::end_refusal, refusal);
  });
  http::Request request = this->request(path::transaction_update_path, http::POST, body, true);
  return detail::read_record<TransferUpdate>(*this, path::transaction_update_path, request);
}

void Client::update_transaction_progress(const std::string& identifier,
                                         const boost::optional<double>& value,
                                         const boost::optional<std::int32_t>& mode,
                                         const boost::optional<bool>& toggle,
                                         const boost::optional<std::string>& end_reason) {
  vimo::json::Object options;
  if (value) options[key::real_value] = *value;
  if (mode) options[key::mode] = static_cast<std::int64_t>(*mode);
  if (toggle) options[key::toggle] = *toggle;
  if (end_reason) options[key::end_reason] = *end_reason;
  this->request(detail::path(path::transaction_values_path, identifier), http::POST,
                value_body(options), true);
}

void Client::update_transaction_by_id(const std::string& identifier) {
  http::Request request =
      this->request(detail::path(path::transaction_by_id_path, identifier), http::POST, false);
  int const status = request.status();
  if (status == 200) return;
  if (status == wire::status::gone) throw UpdateGoneError();
  throw UpdateFailedError();
}

std::unique_ptr<Transaction> Client::fetch_transaction(const std::string& identifier, bool full) {
  std::string const where =
      detail::path(path::transaction_path, identifier,
                   full ? wire::word::transaction_full : wire::word::transaction_brief);
  http::Request request = this->request(where, http::GET, false);
  if (request.status() == wire::status::gone) throw FetchGoneError();
  this->handle_error(request);
  return read_transaction(*this, where, request);
}

LinkSaveAnswer Client::save_link(const Files& files, const std::string& tag,
                                 const std::string& note, bool flag,
                                 const boost::optional<std::string>& identifier) {
  bool const update = identifier.has_value();
  std::string const where =
      update ? detail::path(path::link_item_path, *identifier) : std::string(path::links_path);
  auto body = serializer_body([&](Serializer& out) {
    std::string tag_a = tag, note_text = note;
    Files pairs = files;
    bool link_flag = flag;
    out.serialize(key::tag_a, tag_a);
    out.serialize(key::files, pairs);
    out.serialize(key::note, note_text);
    out.serialize(key::link_flag, link_flag);
  });
  http::Request request = this->request(where, update ? http::PUT : http::POST, body, false);
  check_quota(*this, request);
  this->handle_error(request);
  return detail::read_record<LinkSaveAnswer>(*this, where, request);
}

std::string Client::request_link_text() {
  VIMO_LOG(2, "%s: asking for a link text", *this);
  http::Request request =
      this->request(path::link_text_path, http::POST, text_body(wire::text::fixed_body), false);
  check_quota(*this, request);
  this->handle_error(request);
  return detail::read_value<std::string>(*this, path::link_text_path, request, key::link_text);
}

std::unique_ptr<Transaction> Client::fetch_link_transaction(const std::string& identifier,
                                                            bool post) {
  std::string const where = detail::path(path::link_transaction_path, identifier);
  http::Request request =
      post ? this->request(where, http::POST, value_body(vimo::json::Object()), true)
           : this->request(where, http::GET, true);
  return read_transaction(*this, where, request);
}

}  // namespace server
