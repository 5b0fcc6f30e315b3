#pragma once
// The service's user records: any user, and the signed-in user.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "vimo/core/printable.hh"
#include "vimo/ids/uuid.hh"
#include "vimo/serialization/serializer.hh"

namespace server {

/// User is a user as the service describes it.
class User : public vimo::Printable {
 public:
  User();
  User(const std::string& id, const std::string& name, const std::string& handle,
       const std::string& text_1, const std::vector<vimo::UUID>& device_ids,
       const std::string& text_2);
  /// Reads the record; raises vimo::serialization::Error for a missing or
  /// ill-typed member that is not optional.
  explicit User(vimo::serialization::Serializer& serializer);
  User(const User&) = default;
  User& operator=(const User&) = default;

  void serialize(vimo::serialization::Serializer& serializer);
  void print(std::ostream& out) const override;

  std::string id;
  std::string name;
  std::string handle;
  std::string text_1;
  std::vector<vimo::UUID> device_ids;
  std::string text_2;
  boost::optional<std::string> extra_a;
  boost::optional<std::string> extra_b;
  boost::optional<std::string> extra_c;
};

/// Self is the signed-in user, with the identities the user signs in with.
class Self : public User {
 public:
  Self();
  explicit Self(vimo::serialization::Serializer& serializer);
  Self(const Self&) = default;
  Self& operator=(const Self&) = default;

  void serialize(vimo::serialization::Serializer& serializer);
  void print(std::ostream& out) const override;
  /// `login` when present, else `login_alt` when present, else empty.
  std::string preferred_login() const;

  std::string text_3;
  boost::optional<std::string> login;
  boost::optional<std::string> login_alt;
  /// Client-side values that never travel.
  boost::optional<std::int32_t> local_value;
  std::string local_text;
  std::list<std::string> devices;
  std::list<std::string> list_2;
};

}  // namespace server
