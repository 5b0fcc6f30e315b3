#pragma once
// The records of the service's answers, beside the user, device and
// transaction records.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include <boost/optional.hpp>

#include "server/records/device.hh"
#include "server/records/link_transaction.hh"
#include "server/records/location.hh"
#include "server/records/user.hh"
#include "vimo/core/printable.hh"
#include "vimo/serialization/serializer.hh"

namespace server {

/// ServiceAddress is where the notification service listens.
struct ServiceAddress {
  ServiceAddress() = default;
  explicit ServiceAddress(vimo::serialization::Serializer& serializer);
  void serialize(vimo::serialization::Serializer& serializer);

  std::string host;
  std::int32_t port = 0;
  std::int32_t number = 0;
};

/// RelayEndpoint is where the relay that joins the two devices of a peer
/// transaction listens.
struct RelayEndpoint {
  RelayEndpoint() = default;
  explicit RelayEndpoint(vimo::serialization::Serializer& serializer);
  void serialize(vimo::serialization::Serializer& serializer);

  std::string host;
  std::int32_t port = 0;
};

/// Session is the answer of a sign-in: the user, this device, the
/// notification service and the account's settings.
struct Session {
  Session() = default;
  explicit Session(vimo::serialization::Serializer& serializer);
  void serialize(vimo::serialization::Serializer& serializer);

  Device device;
  Self self;
  ServiceAddress service;
  std::unordered_map<std::string, std::string> settings;
  bool flag = false;
  boost::optional<std::string> extra_a;
  boost::optional<std::string> extra_d;
};

/// TransferUpdate is the answer of a status update: where to move the
/// transfer's file, when the service says so.
struct TransferUpdate {
  TransferUpdate() = default;
  explicit TransferUpdate(vimo::serialization::Serializer& serializer);
  void serialize(vimo::serialization::Serializer& serializer);

  std::unique_ptr<TransferLocation> location;
  boost::optional<std::string> extra_a;
  boost::optional<std::string> extra_b;
  boost::optional<bool> opt_flag;
};

/// AccountCreated is the answer of an account creation.
struct AccountCreated {
  AccountCreated() = default;
  explicit AccountCreated(vimo::serialization::Serializer& serializer);
  void serialize(vimo::serialization::Serializer& serializer);

  std::string result_text;
  boost::optional<std::string> extra_a;
  boost::optional<std::string> extra_d;
};

/// SubjectAnswer is the answer of a text submission.
struct SubjectAnswer {
  SubjectAnswer() = default;
  explicit SubjectAnswer(vimo::serialization::Serializer& serializer);
  void serialize(vimo::serialization::Serializer& serializer);

  std::string subject;
  std::string extra_a;
  std::string detail;
};

/// ProbeResult says whether the service answered the probe, and why not.
struct ProbeResult {
  ProbeResult() = default;
  explicit ProbeResult(bool mode);
  ProbeResult(bool mode, const std::string& note);
  explicit ProbeResult(vimo::serialization::Serializer& serializer);
  void serialize(vimo::serialization::Serializer& serializer);

  bool mode = false;
  std::string note;
};

/// DeviceEndpoint is where a peer's device can be reached.
struct DeviceEndpoint {
  DeviceEndpoint() = default;
  explicit DeviceEndpoint(vimo::serialization::Serializer& serializer);
  void serialize(vimo::serialization::Serializer& serializer);

  std::string host_text;
  std::int32_t value_1 = 0;
  std::int32_t value_2 = 0;
};

/// TextAnswer is an answer of one text.
struct TextAnswer {
  TextAnswer() = default;
  explicit TextAnswer(vimo::serialization::Serializer& serializer);
  void serialize(vimo::serialization::Serializer& serializer);

  std::string value;
};

/// NoteTriple is the three texts stored under one label.
struct NoteTriple {
  NoteTriple() = default;
  explicit NoteTriple(vimo::serialization::Serializer& serializer);
  void serialize(vimo::serialization::Serializer& serializer);

  std::string label;
  std::string note;
  std::string extra;
};

/// PeerTransactionCreated is the answer of saving a peer transaction.
struct PeerTransactionCreated {
  PeerTransactionCreated() = default;
  explicit PeerTransactionCreated(vimo::serialization::Serializer& serializer);
  void serialize(vimo::serialization::Serializer& serializer);

  User recipient;
  std::string created_id;
  bool recipient_flag = false;
};

/// LinkSaveAnswer is the answer of saving a link: the link and, when the
/// files are to be uploaded, where.
struct LinkSaveAnswer {
  LinkSaveAnswer() = default;
  explicit LinkSaveAnswer(vimo::serialization::Serializer& serializer);
  void serialize(vimo::serialization::Serializer& serializer);

  LinkTransaction link;
  std::unique_ptr<TransferLocation> location;
};

}  // namespace server
