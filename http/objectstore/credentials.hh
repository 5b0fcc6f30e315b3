#pragma once
// The temporary credentials the service grants for the object store.

#include <iosfwd>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "vimo/core/printable.hh"

namespace vimo::serialization {
class Serializer;
class SerializerIn;
}  // namespace vimo::serialization

namespace objectstore {

enum class Service;

/// Credentials is the service's grant for the object store: temporary access
/// keys, where the client's objects live, when the grant ends and the
/// server's clock when it was issued. The skew between that clock and ours
/// shifts every request time into the server's time.
///
/// The printed form names the access key and the expiry only: the secret key
/// and the session token never appear in it.
class Credentials : public vimo::Printable {
 public:
  Credentials();
  Credentials(std::string access_key_id, std::string secret_key, std::string session_token,
              std::string region, std::string bucket, std::string key_prefix,
              boost::posix_time::ptime expiration, boost::posix_time::ptime reference_time);
  /// Reads the named-field form.
  explicit Credentials(vimo::serialization::SerializerIn& input);
  Credentials(const Credentials&) = default;
  Credentials(Credentials&&) = default;
  Credentials& operator=(const Credentials&) = default;
  Credentials& operator=(Credentials&&) = default;
  /// Wipes the secret key and the session token.
  ~Credentials() override;

  /// The named fields; reading recomputes the skew.
  void serialize(vimo::serialization::Serializer& serializer);
  /// skew = now - reference_time (special values follow Boost.Date_Time).
  void update();
  /// Whether the grant has not expired; an unset expiry never expires.
  bool valid() const;
  /// The request's credential: key id / date / region / service / terminator.
  std::string credential(const boost::posix_time::ptime& time, Service service) const;

  void print(std::ostream& out) const override;

  std::string access_key_id;
  std::string secret_key;
  std::string session_token;
  std::string region;
  std::string bucket;
  std::string key_prefix;
  boost::posix_time::ptime reference_time;
  boost::posix_time::ptime expiration;
  /// Local UTC time minus `reference_time`.
  boost::posix_time::time_duration skew;
};

/// The date of a time as YYYYMMDD (the year unpadded), or the name of its
/// special value.
std::string date_text(const boost::posix_time::ptime& time);

/// The current UTC time of the second-resolution clock.
boost::posix_time::ptime utc_now();

}  // namespace objectstore
