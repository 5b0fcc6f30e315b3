#include "engine/records.hh"

#include <utility>

#include "engine/texts.hh"

namespace engine {

RecordBase::~RecordBase() = default;

std::ostream& operator<<(std::ostream& out, const RecordBase& record) {
  record.print(out);
  return out;
}

std::string device_text(const vimo::UUID& id) {
  return id.is_nil() ? std::string(texts::nil_device) : id.to_string();
}

PeerTransaction::PeerTransaction(std::uint32_t id_, std::int32_t state_, std::uint32_t sender_,
                                 const vimo::UUID& sender_device_, std::uint32_t recipient_,
                                 const vimo::UUID& recipient_device_, double time_,
                                 const std::list<std::string>& files_, std::int64_t size_,
                                 bool flag_, const std::string& text_,
                                 const DeviceReference& device_, const std::string& server_id_)
    : id(id_),
      state(state_),
      sender(sender_),
      sender_device(device_text(sender_device_)),
      recipient(recipient_),
      recipient_device(device_text(recipient_device_)),
      time(time_),
      files(files_),
      size(size_),
      flag(flag_),
      text(text_),
      device(device_),
      server_id(server_id_) {}

PeerTransaction::~PeerTransaction() = default;

void PeerTransaction::print(std::ostream& out) const {
  out << "PeerTransaction(" << id << ", " << state << ", sender: " << sender << ", " << recipient
      << ")";
}

User::User() = default;

User::User(std::uint32_t id_, bool online_, const std::string& name_, const std::string& detail_,
           const std::string& key_, bool contact_, bool status_a_, bool status_b_,
           const boost::optional<std::string>& extra_1_,
           const boost::optional<std::string>& extra_2_,
           const boost::optional<std::string>& extra_3_)
    : id(id_),
      online(online_),
      name(name_),
      detail(detail_),
      key(key_),
      contact(contact_),
      status_a(status_a_),
      status_b(status_b_),
      extra_1(extra_1_.value_or(texts::absent_user_text)),
      extra_2(extra_2_.value_or(texts::absent_user_text)),
      extra_3(extra_3_.value_or(texts::absent_user_text)) {}

User::~User() = default;

void User::print(std::ostream& out) const {
  out << "User(" << id << ", " << name << ", "
      << (status_a   ? "suspended"
          : status_b ? "pending"
                     : "standard")
      << ", " << (online ? "on" : "off") << ", and " << (contact ? "contact" : "-") << ")";
}

LinkTransaction::LinkTransaction(std::uint32_t id_, std::string& title_, double time_,
                                 const boost::optional<std::string>& label_,
                                 const boost::optional<std::string>& note_, std::int32_t count_,
                                 std::int64_t size_, std::int32_t state_, const vimo::UUID& device_,
                                 const std::string& address_, const std::string& server_id_,
                                 bool flag_)
    : id(id_),
      title(std::move(title_)),
      time(time_),
      count(count_),
      size(size_),
      state(state_),
      device(device_.to_string()),
      address(address_),
      server_id(server_id_),
      flag(flag_) {
  title_.clear();
  if (label_ && !label_->empty()) label = *label_;
  if (note_ && !note_->empty()) note = *note_;
}

LinkTransaction::~LinkTransaction() = default;

void LinkTransaction::print(std::ostream& out) const {
  out << "LinkTransaction(" << id << ", " << (label ? *label : std::string("<no name>")) << ", "
      << state << ", files: " << static_cast<std::uint32_t>(count) << " file"
      << (count == 1 ? "" : "s") << ")";
}

ConnectionStatus::ConnectionStatus(bool connected_, bool retrying_, const std::string& message_)
    : connected(connected_), retrying(retrying_), message(message_) {}

void ConnectionStatus::print(std::ostream& out) const {
  out << "ConnectionStatus(" << (connected ? "connected" : "disconnected")
      << (retrying ? ", retrying" : "") << (message.empty() ? "" : ": ") << message << ")";
}

UserPresence::UserPresence(std::uint32_t user_, bool flag_) : user(user_), flag(flag_) {}

void UserPresence::print(std::ostream& out) const {
  out << "UserPresence(" << user << ", " << (flag ? "online" : "offline") << ")";
}

ContactRemoved::ContactRemoved(std::uint32_t user_) : user(user_) {}

void ContactRemoved::print(std::ostream& out) const { out << "ContactRemoved(" << user << ")"; }

SessionUserRemoved::SessionUserRemoved(std::uint32_t user_) : user(user_) {}

void SessionUserRemoved::print(std::ostream& out) const {
  out << "SessionUserRemoved(" << user << ")";
}

AvatarChanged::AvatarChanged(std::uint32_t user_) : user(user_) {}

void AvatarChanged::print(std::ostream& out) const { out << "AvatarChanged(" << user << ")"; }

Device::Device() = default;

Device::Device(const vimo::UUID& id_, const std::string& name_,
               const boost::optional<std::string>& os_, const boost::optional<std::int64_t>& time_)
    : id(id_), name(name_), os(os_), time(time_) {}

Device::~Device() = default;

void Device::print(std::ostream& out) const {
  out << "Device(" << id << ", " << name << ", " << (os ? *os : std::string("-")) << ")";
}

TextTriple::TextTriple(const std::string& first_, const std::string& second_,
                       const std::string& third_)
    : first(first_), second(second_), third(third_) {}

void TextTriple::print(std::ostream& out) const {
  out << "TextTriple(first: " << first << ", " << second << ", " << third << ")";
}

}  // namespace engine
