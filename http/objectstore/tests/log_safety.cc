// Secrets stay out of the log, even at the most verbose level.
#include <gtest/gtest.h>

#include <sstream>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "http/objectstore/client.hh"
#include "http/objectstore/signature.hh"
#include "http/request/utility.hh"
#include "store_server.hh"
#include "vimo/bytes/hex.hh"
#include "vimo/core/log/logger.hh"
#include "vimo/core/log/scoped_logger.hh"
#include "vimo/core/log/text_logger.hh"

namespace objectstore {
namespace {

// Records everything at the most verbose level while it lives.
struct CapturedLog {
  std::ostringstream text;
  vimo::log::ScopedLogger installed{std::make_unique<vimo::log::TextLogger>(
      text, "spew", vimo::log::TextLoggerOptions::ignoring_environment())};
};

TEST(LogSafety, SecretKeySigningKeyAndTokenStayOut) {
  if (!testing::StoreServer::available()) GTEST_SKIP() << "s3rver is not installed";
  testing::StoreServer server;
  const std::string secret = "secret-never-logged";
  const std::string token = "token-never-logged";
  std::string log;
  {
    CapturedLog captured;
    testing::run_coroutine([&] {
      int calls = 0;
      testing::LocalClient store(server.port(), [&](bool) {
        auto c = testing::local_credentials("safe", token, calls++ == 0 ? 3600 : 0);
        c.secret_key = secret;
        return c;
      });
      store.put_object(crypto::BytesView(std::string("x")), "x");
      store.get_object("x");
    });
    log = captured.text.str();
  }
  // The derived key of today, as hexadecimal text.
  auto day = boost::posix_time::second_clock::universal_time();
  auto k = hmac(hmac(hmac(hmac(crypto::Bytes("AWS4" + secret), date_form(day)), "us-east-1"), "s3"),
                "aws4_request");
  EXPECT_NE(log.find("x-amz-security-token"), std::string::npos) << "headers were not logged";
  EXPECT_NE(log.find("Authorization"), std::string::npos);
  EXPECT_EQ(log.find(secret), std::string::npos);
  EXPECT_EQ(log.find(token), std::string::npos);
  EXPECT_EQ(log.find(vimo::hex::encode(k.buffer())), std::string::npos);
}

TEST(LogSafety, SecretsEchoedByTheStoreStayOutOfErrorsAndTheLog) {
  if (!testing::StoreServer::available()) GTEST_SKIP() << "s3rver is not installed";
  testing::StoreServer server;
  const std::string token = "tok/en+with=escapes&<more>";
  for (const char* plan : {"echo:403", "echo:400", "echo:500", "echo:418"}) {
    testing::FaultProxy proxy(server.port(), plan);
    std::string log;
    std::string error;
    {
      CapturedLog captured;
      testing::run_coroutine([&] {
        testing::LocalClient store(proxy.port(), testing::local_credentials("safe", token));
        store.retry_limit = 1;
        try {
          store.delete_object("x");
          ADD_FAILURE() << plan << ": the request went through";
        } catch (const RequestError& e) {
          error = e.what();
        }
      });
      log = captured.text.str();
    }
    EXPECT_NE(error.find("AccessDenied"), std::string::npos) << plan << ": " << error;
    for (const std::string& form : {token, http::escape(token), http::xml_escape(token)}) {
      EXPECT_EQ(error.find(form), std::string::npos) << plan << ": " << error;
      EXPECT_EQ(log.find(form), std::string::npos) << plan;
    }
  }
}

}  // namespace
}  // namespace objectstore
