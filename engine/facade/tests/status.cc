/*
 * Checks how call_with_status turns what an action throws into a 32-bit status. A table pairs a
 * throwing function with the status it must give, and one test runs each row through the same
 * call. A second test covers actions that return a value: they give a status and a value together,
 * and the value is empty after a failure. A new error mapping needs a row here.
 */
#include "engine/facade/status.hh"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/error.hh"
#include "engine/facade/frame/frame.hh"
#include "http/errors.hh"
#include "sched/net/errors.hh"
#include "server/errors.hh"
#include "vimo/core/assert.hh"
#include "vimo/http/status_error.hh"

namespace {

using engine::api::call_with_status;
namespace status = engine::api::status;

// One case of the table. The std::function lets lambdas that throw unrelated types, even a plain
// int, share one vector; the name labels a failed check.
struct Row {
  const char* name;
  std::function<void()> raise;
  std::int32_t expected;
};

// Every row of the facade's table, in the table's order, and the cases on
// its edges.
const std::vector<Row>& rows() {
  // Built once, on the first call. Some errors carry their own code through, as CodedError(-77)
  // gives -77, but a code of 0, or an engine code of 1, becomes status::failed so that a throw
  // cannot read as a success. A LoginError with an unlisted code such as -42 also gives
  // status::failed and not its own number.
  static const std::vector<Row> table = {
      {"http 500", [] { throw vimo::http::StatusError(500, "x"); }, status::server_failed},
      {"http 404", [] { throw vimo::http::StatusError(404, "x"); }, status::network},
      {"http 400", [] { throw vimo::http::StatusError(400, "x"); }, status::network},
      {"coded -77", [] { throw server::CodedError(-77, "x"); }, -77},
      {"coded 0 is a failure", [] { throw server::CodedError(0, "x"); }, status::failed},
      {"engine -101", [] { throw engine::Error("x", -101); }, status::not_logged_in},
      {"engine 0 is a failure", [] { throw engine::Error("x", 0); }, status::failed},
      {"engine 1 is a failure", [] { throw engine::Error("x", 1); }, status::failed},
      {"user not found", [] { throw engine::UserNotFound(7u); }, -103},
      {"network", [] { throw net::ConnectionClosed(); }, status::network},
      {"curl", [] { throw http::CurlError("u", "e"); }, status::network},
      {"curl timeout", [] { throw http::TimeoutError("u", sched::Duration(5)); }, status::network},
      {"transport", [] { throw server::TransportError("u", "e"); }, status::network},
      {"login 105", [] { throw server::LoginError105(); }, -105},
      {"login 210", [] { throw server::LoginError210(); }, -210},
      {"login 888", [] { throw server::LoginError888(); }, -888},
      {"access denied", [] { throw server::AccessDeniedError(); }, -10101},
      {"login 102", [] { throw server::LoginError102(); }, -102},
      {"account 10003", [] { throw server::AccountError10003(); }, -10003},
      {"account 210", [] { throw server::AccountError210(); }, -210},
      {"account 220", [] { throw server::AccountError220(); }, -220},
      {"account 10005", [] { throw server::AccountError10005(); }, -10005},
      {"account 213", [] { throw server::AccountError213(); }, -213},
      {"login 503 has no row", [] { throw server::LoginError503(); }, status::failed},
      {"unknown login code", [] { throw server::LoginError(-42); }, status::failed},
      {"plain error", [] { throw vimo::Error("x"); }, status::failed},
      {"assertion", [] { VIMO_ASSERT(1 == 2); }, status::failed},
      {"bad_alloc", [] { throw std::bad_alloc(); }, status::failed},
      {"standard error", [] { throw std::out_of_range("x"); }, status::failed},
      {"not an exception", [] { throw 42; }, status::failed},
  };
  return table;
}

TEST(FacadeStatus, EveryThrownErrorMapsToItsStatus) {
  for (const Row& row : rows()) {
    // The lambda reaches status::ok only if raise() returns, so a row that forgets to throw fails
    // the checks below.
    std::int32_t got = call_with_status("row", [&]() -> int {
      row.raise();
      return status::ok;
    });
    // EXPECT and not ASSERT, so one wrong row does not hide the rows after it.
    EXPECT_EQ(row.expected, got) << row.name;
    // This and the next check guard the table itself: a row that expected 0 or status::ok by
    // mistake would pass the comparison above.
    EXPECT_NE(0, got) << row.name;
    EXPECT_NE(status::ok, got) << row.name;
  }
}

TEST(FacadeStatus, ValueFormsGiveTheEmptyValueOnFailure) {
  // The return type is written out because a lambda that only throws would deduce void, and the
  // value form would not be chosen.
  auto text = call_with_status("text", []() -> std::string { throw vimo::Error("x"); });
  EXPECT_EQ(status::failed, text.status);
  EXPECT_EQ("", text.value);
  auto number = call_with_status("number", []() -> std::uint32_t { throw std::bad_alloc(); });
  EXPECT_EQ(0u, number.value);
  // A bool result is a value with a status beside it, whereas the int result of the last case is
  // itself the status.
  auto flag = call_with_status("flag", []() { return true; });
  EXPECT_EQ(status::ok, flag.status);
  EXPECT_TRUE(flag.value);
  // An action's own failure code passes unchanged.
  EXPECT_EQ(-4, call_with_status("own code", [] { return -4; }));
}

}  // namespace
