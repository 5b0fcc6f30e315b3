#pragma once
// The records the engine hands to the interface: copies that share nothing
// with the engine and may be read and destroyed on any thread.
#include <cstdint>
#include <list>
#include <ostream>
#include <string>

#include <boost/optional.hpp>

#include "vimo/ids/uuid.hh"

namespace engine {

/// RecordBase is the root of the interface records: a one-line printer and
/// a virtual destructor.
class RecordBase {
 public:
  RecordBase() = default;
  RecordBase(const RecordBase&) = default;
  RecordBase& operator=(const RecordBase&) = default;
  virtual ~RecordBase();
  virtual void print(std::ostream& out) const = 0;
};

std::ostream& operator<<(std::ostream& out, const RecordBase& record);

/// The text of a device identifier in a record: the canonical form, or a
/// short fixed text for the nil identifier.
std::string device_text(const vimo::UUID& id);

/// DeviceReference names a device of a server record.
struct DeviceReference {
  std::string name;
  vimo::UUID id;
};

/// PeerTransaction is one transfer of files between people or devices.
class PeerTransaction : public RecordBase {
 public:
  static constexpr std::uint32_t kind = 0;
  PeerTransaction(std::uint32_t id, std::int32_t state, std::uint32_t sender,
                  const vimo::UUID& sender_device, std::uint32_t recipient,
                  const vimo::UUID& recipient_device, double time,
                  const std::list<std::string>& files, std::int64_t size, bool flag,
                  const std::string& text, const DeviceReference& device,
                  const std::string& server_id);
  PeerTransaction(const PeerTransaction&) = default;
  PeerTransaction& operator=(const PeerTransaction&) = default;
  ~PeerTransaction() override;
  void print(std::ostream& out) const override;

  std::uint32_t id;
  std::int32_t state;
  std::uint32_t sender;
  std::string sender_device;
  std::uint32_t recipient;
  std::string recipient_device;
  double time;
  std::list<std::string> files;
  std::int64_t size;
  bool flag;
  std::string text;
  DeviceReference device;
  std::string server_id;
  /// Why the transaction failed or ended, in the engine's words written for
  /// a person, once known; empty otherwise. Outside text may be in it (a
  /// peer's or the service's answer).
  std::string reason;
  /// Why the recipient's device refused the files (the transaction then
  /// ended canceled), in words for a person; empty when no device refused
  /// them. On the recipient's side it names the folder; on the sender's it
  /// says what the other side lacked. Outside text may be in it.
  std::string refusal;
};

/// User is one user as the interface shows it.
class User : public RecordBase {
 public:
  static constexpr std::uint32_t kind = 2;
  /// An empty record for the interface to fill.
  User();
  User(std::uint32_t id, bool online, const std::string& name, const std::string& detail,
       const std::string& key, bool contact, bool status_a, bool status_b,
       const boost::optional<std::string>& extra_1, const boost::optional<std::string>& extra_2,
       const boost::optional<std::string>& extra_3);
  User(const User&) = default;
  User& operator=(const User&) = default;
  ~User() override;
  void print(std::ostream& out) const override;

  std::uint32_t id = 0;
  bool online = false;
  std::string name;
  std::string detail;
  std::string key;
  bool contact = false;
  bool status_a = false;
  bool status_b = false;
  std::string extra_1;
  std::string extra_2;
  std::string extra_3;
};

/// LinkTransaction is one shared link.
class LinkTransaction : public RecordBase {
 public:
  static constexpr std::uint32_t kind = 8;
  /// Takes `title` over (the caller's text is left empty); `label` and
  /// `note` are kept only when present and not empty.
  LinkTransaction(std::uint32_t id, std::string& title, double time,
                  const boost::optional<std::string>& label,
                  const boost::optional<std::string>& note, std::int32_t count, std::int64_t size,
                  std::int32_t state, const vimo::UUID& device, const std::string& address,
                  const std::string& server_id, bool flag);
  LinkTransaction(const LinkTransaction&) = default;
  LinkTransaction& operator=(const LinkTransaction&) = default;
  ~LinkTransaction() override;
  void print(std::ostream& out) const override;

  std::uint32_t id;
  std::string title;
  double time;
  boost::optional<std::string> label;
  boost::optional<std::string> note;
  std::int32_t count;
  std::int64_t size;
  std::int32_t state;
  std::string device;
  std::string address;
  std::string server_id;
  bool flag;
};

/// ConnectionStatus is the state of the server connection.
class ConnectionStatus : public RecordBase {
 public:
  static constexpr std::uint32_t kind = 5;
  ConnectionStatus(bool connected, bool retrying, const std::string& message);
  void print(std::ostream& out) const override;
  bool connected;
  bool retrying;
  std::string message;
};

/// UserPresence tells that a user's device presence changed.
class UserPresence : public RecordBase {
 public:
  static constexpr std::uint32_t kind = 1;
  UserPresence(std::uint32_t user, bool flag);
  void print(std::ostream& out) const override;
  std::uint32_t user;
  bool flag;
};

/// ContactRemoved tells that a user left the contacts.
class ContactRemoved : public RecordBase {
 public:
  static constexpr std::uint32_t kind = 3;
  explicit ContactRemoved(std::uint32_t user);
  void print(std::ostream& out) const override;
  std::uint32_t user;
};

/// SessionUserRemoved tells that a user left the session's related users.
class SessionUserRemoved : public RecordBase {
 public:
  static constexpr std::uint32_t kind = 4;
  explicit SessionUserRemoved(std::uint32_t user);
  void print(std::ostream& out) const override;
  std::uint32_t user;
};

/// AvatarChanged tells that a user's picture was stored.
class AvatarChanged : public RecordBase {
 public:
  static constexpr std::uint32_t kind = 6;
  explicit AvatarChanged(std::uint32_t user);
  void print(std::ostream& out) const override;
  std::uint32_t user;
};

/// Device is one of the signed-in account's devices (this one among them),
/// as the interface lists them.
class Device : public RecordBase {
 public:
  Device();
  Device(const vimo::UUID& id, const std::string& name, const boost::optional<std::string>& os,
         const boost::optional<std::int64_t>& time);
  Device(const Device&) = default;
  Device& operator=(const Device&) = default;
  ~Device() override;
  void print(std::ostream& out) const override;

  vimo::UUID id;
  std::string name;
  /// The device's operating system as it signed in ("Linux"), when known.
  boost::optional<std::string> os;
  /// When a session last used the device, in microseconds since the Unix
  /// epoch, when known.
  boost::optional<std::int64_t> time;
};

/// TextTriple is three texts from one server query, copied out by the
/// facade; it is never delivered.
class TextTriple : public RecordBase {
 public:
  TextTriple(const std::string& first, const std::string& second, const std::string& third);
  void print(std::ostream& out) const override;
  std::string first;
  std::string second;
  std::string third;
};

}  // namespace engine
