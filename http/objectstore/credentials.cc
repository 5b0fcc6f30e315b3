#include "http/objectstore/credentials.hh"

#include <ostream>
#include <sstream>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "crypto/bytes.hh"
#include "http/objectstore/signature.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/serialization/serializer.hh"

VIMO_LOG_COMPONENT("objectstore.Credentials");

namespace objectstore {

namespace {
// Field names of the grant in the service's answers.
const char* const field_access_key_id = "access_key_id";
const char* const field_secret_key = "secret_key";
const char* const field_session_token = "session_token";
const char* const field_region = "region";
const char* const field_bucket = "bucket";
const char* const field_key_prefix = "key_prefix";
const char* const field_expiration = "expiration";
const char* const field_reference_time = "reference_time";
}  // namespace

boost::posix_time::ptime utc_now() { return boost::posix_time::second_clock::universal_time(); }

std::string date_text(const boost::posix_time::ptime& time) {
  if (time.is_special()) return boost::posix_time::to_simple_string(time);
  auto date = time.date();
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << static_cast<int>(date.year());
  out.fill('0');
  out.width(2);
  out << static_cast<int>(date.month());
  out.width(2);
  out << static_cast<int>(date.day());
  return out.str();
}

Credentials::Credentials()
    : reference_time(boost::posix_time::not_a_date_time),
      expiration(boost::posix_time::not_a_date_time),
      skew(0, 0, 0) {}

Credentials::Credentials(std::string access_key_id, std::string secret_key,
                         std::string session_token, std::string region, std::string bucket,
                         std::string key_prefix, boost::posix_time::ptime expiration,
                         boost::posix_time::ptime reference_time)
    : access_key_id(std::move(access_key_id)),
      secret_key(std::move(secret_key)),
      session_token(std::move(session_token)),
      region(std::move(region)),
      bucket(std::move(bucket)),
      key_prefix(std::move(key_prefix)),
      reference_time(reference_time),
      expiration(expiration),
      skew(0, 0, 0) {
  update();
}

Credentials::Credentials(vimo::serialization::SerializerIn& input) : Credentials() {
  serialize(input);
}

Credentials::~Credentials() {
  crypto::wipe(secret_key);
  crypto::wipe(session_token);
}

void Credentials::serialize(vimo::serialization::Serializer& s) {
  s.serialize(field_access_key_id, access_key_id);
  s.serialize(field_secret_key, secret_key);
  s.serialize(field_session_token, session_token);
  s.serialize(field_region, region);
  s.serialize(field_bucket, bucket);
  s.serialize(field_key_prefix, key_prefix);
  s.serialize(field_expiration, expiration);
  s.serialize(field_reference_time, reference_time);
  if (s.in()) update();
}

void Credentials::update() {
  skew = utc_now() - reference_time;
  VIMO_LOG(2, "clock skew to the service: %s", skew);
  if (!valid()) VIMO_WARNING("%s has expired", *this);
}

bool Credentials::valid() const {
  auto now = utc_now();
  // An expiry the service never set does not end the grant.
  bool result = expiration.is_not_a_date_time() || expiration >= now;
  if (result)
    VIMO_LOG(3, "%s valid", *this);
  else
    VIMO_LOG(3, "%s expired at %s", *this, now);
  return result;
}

std::string Credentials::credential(const boost::posix_time::ptime& time, Service service) const {
  return vimo::format_string("%s/%s/%s/%s/%s", access_key_id, date_text(time), region, service,
                             ScopeTerminator::request);
}

void Credentials::print(std::ostream& out) const {
  out << "Credentials(" << access_key_id << ", expiring " << expiration << ")";
}

}  // namespace objectstore
