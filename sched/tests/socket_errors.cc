/*
 * Checks how I/O error codes become exceptions and how those exceptions reach a waiting coroutine.
 * A table passes codes through sched::stream_failure and compares the resulting class by name;
 * sched::socket_failure is checked to leave a connect error unmapped. The other tests cover the
 * base classes handlers may catch by, and an exception recorded on a signal.
 */
#include "sched/io/socket_operation.hh"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/asio/ssl/error.hpp>

#include "sched/net/errors.hh"
#include "sched/sync/signal.hh"
#include "sched/tests/helpers.hh"

namespace {

using sched::testing::net_failure_class;

TEST(StreamFailure, MapsConnectionEndingErrors) {
  namespace e = boost::asio::error;
  using boost::system::error_code;
  const error_code ssl_eof(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_UNEXPECTED_EOF_WHILE_READING),
                           e::get_ssl_category());
  const error_code ssl_short_read(ERR_PACK(ERR_LIB_SSL, 0, 219), e::get_ssl_category());
  // Same category and library as ssl_eof with another reason, so a mapping that looked at the
  // category alone would fail this row.
  const error_code ssl_other(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_WRONG_VERSION_NUMBER),
                             e::get_ssl_category());
  const struct {
    error_code code;
    const char* expected;
  } rows[] = {
      {e::eof, "ConnectionClosed"},
      {e::broken_pipe, "ConnectionClosed"},
      {e::connection_aborted, "ConnectionClosed"},
      {e::connection_reset, "ConnectionClosed"},
      {e::operation_aborted, "ConnectionClosed"},
      {e::bad_descriptor, "SocketNotOpen"},
      {boost::asio::ssl::error::stream_truncated, "TlsStreamTruncated"},
      {ssl_eof, "TlsStreamTruncated"},
      {ssl_short_read, "TlsStreamTruncated"},
      {ssl_other, "Error"},
      {e::host_unreachable, "Error"},
      {e::connection_refused, "Error"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code.message());
    EXPECT_EQ(net_failure_class(sched::stream_failure(row.code)), row.expected);
  }
  // Connect failures are not mapped: the library's text tells what happened.
  auto refused = sched::socket_failure(e::connection_refused);
  EXPECT_EQ(net_failure_class(refused), "Error");
  // An exception_ptr gives no access to the object it holds, so it is rethrown to read its text.
  try {
    std::rethrow_exception(refused);
  } catch (const net::Error& error) {
    EXPECT_EQ(std::string(error.what()), error_code(e::connection_refused).message());
  }
}

TEST(NetErrors, FamilyIsCaughtByItsBases) {
  EXPECT_THROW(throw net::TlsStreamTruncated(), net::ConnectionClosed);
  EXPECT_THROW(throw net::ResolutionError("h", "r"), net::Error);
  EXPECT_THROW(throw net::TimeoutError(), vimo::Error);
  net::ResolutionError e("example", "no address");
  EXPECT_EQ(e.host(), "example");
  EXPECT_NE(std::string(e.what()).find("example"), std::string::npos);
}

// Both raises come before signal(), so the waiter wakes with the second one recorded. The handler
// for the base class would take either exception; the dynamic_cast is what tells them apart, and
// caught stays false if nothing is thrown.
TEST(WaitableRaise, WaiterReceivesRecordedClassAndLaterReplacesEarlier) {
  sched::testing::run_coroutine([] {
    sched::Signal s("s");
    bool caught = false;
    sched::run_background("raiser", [&] {
      s._raise<net::ConnectionClosed>("first");
      s._raise<net::TlsStreamTruncated>();
      s.signal();
    });
    try {
      sched::wait(s);
    } catch (const net::ConnectionClosed& e) {
      caught = dynamic_cast<const net::TlsStreamTruncated*>(&e) != nullptr;
    }
    EXPECT_TRUE(caught);
  });
}

}  // namespace
