/*
 * Checks a grant of credentials over its whole life: expiry, clock skew, the scope text used in
 * signatures, printing, JSON and the wiping of secrets at the end. Most tests build the grant
 * through one helper in which only the two times vary. The code under test reads the real clock,
 * so comparisons leave a margin for the time that passes while a test runs.
 */
#include "http/objectstore/credentials.hh"

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "http/objectstore/signature.hh"
#include "vimo/json/serializer_in.hh"
#include "vimo/json/serializer_out.hh"

namespace objectstore {
namespace {

using namespace boost::posix_time;

// Both times have the same type, so swapping them compiles without a word: the expiry comes first,
// the reference clock second.
Credentials grant(ptime expiration, ptime reference) {
  return Credentials("AKID", "SECRETKEY", "SESSIONTOKEN", "eu-west-1", "bucket", "prefix",
                     expiration, reference);
}

TEST(Credentials, TheSecretsAreWipedWhenTheGrantGoes) {
  // Short texts live inside the object itself, so its storage shows what
  // its destruction leaves behind.
  alignas(Credentials) unsigned char storage[sizeof(Credentials)];
  // Built in place so that the destructor can be called by hand while the storage remains
  // readable. The secrets are kept to a few characters so that they fit inside the string objects.
  // Longer ones would sit on the heap, outside this storage.
  auto* held = new (storage) Credentials("AKID", "s3cr3t-k", "t0k3n-v", "eu-west-1", "bucket",
                                         "prefix", not_a_date_time, not_a_date_time);
  held->~Credentials();
  // Copied with an explicit length, because the raw bytes may contain zeros.
  const std::string left(reinterpret_cast<const char*>(storage), sizeof storage);
  EXPECT_EQ(std::string::npos, left.find("s3cr3t-k"));
  EXPECT_EQ(std::string::npos, left.find("t0k3n-v"));
  // Also shows that the search looks in the right place: without it, the two checks above would
  // pass for texts that were never in the storage.
  EXPECT_NE(std::string::npos, left.find("bucket")) << "what is not secret is left as it was";
}

TEST(Credentials, ValidUpToAndIncludingTheExpirySecond) {
  // The clock may tick between the grant and the check: an expiry a second
  // ahead is valid either way, one a second behind never is.
  auto now = utc_now();
  EXPECT_TRUE(grant(now + seconds(1), now).valid());
  auto exactly = grant(utc_now(), utc_now());
  auto checked_at = utc_now();
  // The boundary can be looked at only while the clock still shows the expiry second. If it has
  // moved on, this check is passed over.
  if (checked_at == exactly.expiration) {
    EXPECT_TRUE(exactly.valid());
  }
  EXPECT_FALSE(grant(utc_now() - seconds(1), now).valid());
}

TEST(Credentials, UnsetTimesGiveUnsetSkewAndCountAsValid) {
  // Date arithmetic with an unset time gives an unset result, which must not be taken for an
  // expired grant.
  auto c = grant(ptime(not_a_date_time), ptime(not_a_date_time));
  EXPECT_TRUE(c.skew.is_not_a_date_time());
  EXPECT_TRUE(c.valid());
  EXPECT_TRUE(Credentials().valid());
}

TEST(Credentials, SkewIsLocalMinusReference) {
  // A reference an hour behind gives a skew of plus one hour, 3,600,000,000 microseconds. The
  // upper bound allows one second more for the clock to move on.
  auto c = grant(ptime(pos_infin), utc_now() - hours(1));
  EXPECT_GE(c.skew.total_microseconds(), 3'600'000'000LL);
  EXPECT_LE(c.skew.total_microseconds(), 3'601'000'000LL);
  auto ahead = grant(ptime(pos_infin), ptime(neg_infin));
  EXPECT_TRUE(ahead.skew.is_pos_infinity());
}

TEST(Credentials, CredentialTextCarriesAPaddedDate) {
  auto c = grant(ptime(pos_infin), utc_now());
  // Only the date enters the scope, with month and day padded to two digits: 5 March 2013 becomes
  // 20130305.
  EXPECT_EQ(c.credential(time_from_string("2013-03-05 23:59:59"), Service::s3),
            "AKID/20130305/eu-west-1/s3/aws4_request");
  EXPECT_EQ(date_text(ptime(not_a_date_time)), "not-a-date-time");
}

TEST(Credentials, PrintedFormHidesTheSecrets) {
  auto c = grant(time_from_string("2030-01-02 03:04:05"), utc_now());
  auto text = c.stringify();
  EXPECT_NE(text.find("AKID"), std::string::npos);
  EXPECT_NE(text.find("2030"), std::string::npos);
  EXPECT_EQ(text.find("SECRETKEY"), std::string::npos);
  EXPECT_EQ(text.find("SESSIONTOKEN"), std::string::npos);
}

TEST(Credentials, NamedFieldsRoundTripAndRecomputeTheSkew) {
  auto original = grant(time_from_string("2030-01-02 03:04:05"), utc_now() - minutes(10));
  std::stringstream stream;
  {
    // The serializer is gone before the text is taken, so anything it writes on its way out is
    // included.
    vimo::serialization::json::SerializerOut out(stream, false);
    out.serialize("credentials", original);
  }
  // str() copies the text without moving the read position, so the reader below still starts at
  // the beginning.
  auto text = stream.str();
  for (const char* field : {"access_key_id", "secret_key", "session_token", "region", "bucket",
                            "key_prefix", "expiration", "reference_time"})
    EXPECT_NE(text.find(field), std::string::npos) << field;
  vimo::serialization::json::SerializerIn in(stream, false);
  Credentials read;
  in.serialize("credentials", read);
  EXPECT_EQ(read.access_key_id, "AKID");
  EXPECT_EQ(read.secret_key, "SECRETKEY");
  EXPECT_EQ(read.key_prefix, "prefix");
  EXPECT_EQ(read.expiration, original.expiration);
  // The skew is worked out again from the reference time and the clock at reading, so it can be
  // slightly more than the original ten minutes but not less.
  EXPECT_GE(read.skew, minutes(10));
  EXPECT_LE(read.skew, minutes(10) + seconds(2));
}

}  // namespace
}  // namespace objectstore
