#include "server/records/answers.hh"

#include "server/wire_names.hh"

namespace server {

namespace key = wire::key;
using vimo::serialization::Serializer;

ServiceAddress::ServiceAddress(Serializer& serializer) { serialize(serializer); }

void ServiceAddress::serialize(Serializer& serializer) {
  serializer.serialize(key::host, host);
  serializer.serialize(key::port, port);
  serializer.serialize(key::number, number);
}

RelayEndpoint::RelayEndpoint(Serializer& serializer) { serialize(serializer); }

void RelayEndpoint::serialize(Serializer& serializer) {
  serializer.serialize(key::host, host);
  serializer.serialize(key::port, port);
}

Session::Session(Serializer& serializer) { serialize(serializer); }

void Session::serialize(Serializer& serializer) {
  serializer.serialize(key::self, self);
  serializer.serialize(key::device, device);
  serializer.serialize(key::service, service);
  serializer.serialize(key::settings, settings);
  serializer.serialize(key::flag, flag);
  serializer.serialize(key::extra_a, extra_a);
  serializer.serialize(key::extra_d, extra_d);
}

TransferUpdate::TransferUpdate(Serializer& serializer) { serialize(serializer); }

void TransferUpdate::serialize(Serializer& serializer) {
  serializer.serialize(key::location, location);
  serializer.serialize(key::extra_a, extra_a);
  serializer.serialize(key::extra_b, extra_b);
  serializer.serialize(key::opt_flag, opt_flag);
}

AccountCreated::AccountCreated(Serializer& serializer) { serialize(serializer); }

void AccountCreated::serialize(Serializer& serializer) {
  serializer.serialize(key::result_text, result_text);
  serializer.serialize(key::extra_a, extra_a);
  serializer.serialize(key::extra_d, extra_d);
}

SubjectAnswer::SubjectAnswer(Serializer& serializer) { serialize(serializer); }

void SubjectAnswer::serialize(Serializer& serializer) {
  serializer.serialize(key::subject, subject);
  serializer.serialize(key::extra_a, extra_a);
  serializer.serialize(key::detail, detail);
}

ProbeResult::ProbeResult(bool mode) : mode(mode) {}

ProbeResult::ProbeResult(bool mode, const std::string& note) : mode(mode), note(note) {}

ProbeResult::ProbeResult(Serializer& serializer) { serialize(serializer); }

void ProbeResult::serialize(Serializer& serializer) {
  serializer.serialize(key::mode, mode);
  serializer.serialize(key::note, note);
}

DeviceEndpoint::DeviceEndpoint(Serializer& serializer) { serialize(serializer); }

void DeviceEndpoint::serialize(Serializer& serializer) {
  serializer.serialize(key::host_text, host_text);
  serializer.serialize(key::value_1, value_1);
  serializer.serialize(key::value_2, value_2);
}

TextAnswer::TextAnswer(Serializer& serializer) { serialize(serializer); }

void TextAnswer::serialize(Serializer& serializer) { serializer.serialize(key::value, value); }

NoteTriple::NoteTriple(Serializer& serializer) { serialize(serializer); }

void NoteTriple::serialize(Serializer& serializer) {
  serializer.serialize(key::label, label);
  serializer.serialize(key::note, note);
  serializer.serialize(key::extra_a, extra);
}

PeerTransactionCreated::PeerTransactionCreated(Serializer& serializer) { serialize(serializer); }

void PeerTransactionCreated::serialize(Serializer& serializer) {
  serializer.serialize(key::created_id, created_id);
  serializer.serialize(key::recipient, recipient);
  serializer.serialize(key::recipient_flag, recipient_flag);
}

LinkSaveAnswer::LinkSaveAnswer(Serializer& serializer) { serialize(serializer); }

void LinkSaveAnswer::serialize(Serializer& serializer) {
  serializer.serialize(key::location, location);
  serializer.serialize(key::link_key, link);
}

}  // namespace server
