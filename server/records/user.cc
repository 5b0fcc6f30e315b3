/*
 * Reads, writes and prints user records, both for any user and for the signed-in one. Self puts
 * its own members after those of User by calling the base serialize first. That method is not
 * virtual, so a Self handled through a User reference carries only the User members.
 */
#include "server/records/user.hh"

#include <ostream>

#include "server/wire_names.hh"

namespace server {

namespace key = wire::key;
using vimo::serialization::Serializer;

User::User() = default;

User::User(const std::string& id, const std::string& name, const std::string& handle,
           const std::string& text_1, const std::vector<vimo::UUID>& device_ids,
           const std::string& text_2)
    : id(id), name(name), handle(handle), text_1(text_1), device_ids(device_ids), text_2(text_2) {}

User::User(Serializer& serializer) { User::serialize(serializer); }

void User::serialize(Serializer& serializer) {
  serializer.serialize(key::id, id);
  serializer.serialize(key::name, name);
  serializer.serialize(key::handle, handle);
  serializer.serialize(key::text_1, text_1);
  serializer.serialize(key::device_ids, device_ids);
  serializer.serialize(key::text_2, text_2);
  serializer.serialize(key::extra_a, extra_a);
  serializer.serialize(key::extra_b, extra_b);
  serializer.serialize(key::extra_c, extra_c);
}

void User::print(std::ostream& out) const { out << "User(" << id << ", " << name << ")"; }

Self::Self() = default;

// The User part is default-constructed here and filled by Self::serialize. Passing the serializer
// to the base constructor too would read those members twice.
Self::Self(Serializer& serializer) { Self::serialize(serializer); }

void Self::serialize(Serializer& serializer) {
  User::serialize(serializer);
  serializer.serialize(key::login, login);
  serializer.serialize(key::login_alt, login_alt);
  serializer.serialize(key::text_3, text_3);
  serializer.serialize(key::devices, devices);
  serializer.serialize(key::list_2, list_2);
}

void Self::print(std::ostream& out) const { out << "Self(" << id << ", " << name << ")"; }

// Presence decides, not content: a `login` that is present but empty is returned as an empty
// string, even when `login_alt` has text.
std::string Self::preferred_login() const {
  if (login) return *login;
  if (login_alt) return *login_alt;
  return std::string();
}

}  // namespace server
