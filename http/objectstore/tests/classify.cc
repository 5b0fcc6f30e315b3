/*
 * Checks how an HTTP status and an error body become either success or one of the client's
 * exception types. A local wrapper calls classify_answer, catches what it throws and flattens it
 * into a plain record, which a table of expected results can be compared with. The body is handed
 * over as a callable, so the tests can also see whether it was fetched at all. Error documents
 * that cannot be parsed are tested by calling classify_answer directly.
 */
#include "http/objectstore/classify.hh"

#include <gtest/gtest.h>

#include <typeinfo>

#include "http/objectstore/errors.hh"

namespace objectstore {
namespace {

std::string error_body(const std::string& code) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>" + code +
         "</Code><Message>m</Message></Error>";
}

// The status and code stay unset on success, but also for errors that carry none, so only the type
// tells success from failure.
struct Outcome {
  std::string type;  // empty for success
  std::optional<int> status;
  std::optional<std::string> code;
  bool warn = false;
  std::string message;
};

Outcome classify(int status, const std::string& body, bool* body_read = nullptr) {
  Outcome out;
  bool read = false;
  try {
    classify_answer(
        status,
        [&] {
          // Set inside the callable, so it turns true only if classify_answer really asks for the
          // body.
          read = true;
          return body;
        },
        "/prefix/name", out.warn);
  } catch (const Error& e) {
    // The error is caught by reference, so typeid names the class actually thrown. A subclass does
    // not pass for its base in the table.
    out.type = typeid(e).name();
    out.status = e.status();
    out.code = e.code();
    out.message = e.what();
  }
  if (body_read) *body_read = read;
  return out;
}

TEST(Classify, StatusAndCodeTable) {
  const auto none = std::optional<int>();
  const auto no_code = std::optional<std::string>();
  struct Row {
    int status;
    std::string body;
    std::string type;
    std::optional<int> expected_status;
    // Unset and empty differ here. The 409 with plain text expects no code at all, while the 400
    // with "<Other/>", which parses but has no code, expects an empty string.
    std::optional<std::string> expected_code;
    // Set in the rows for unexpected successes, redirects, 404 and the plain 400 errors, and clear
    // for server, credentials and access errors. The 400 rows show that the code decides:
    // InvalidArgument warns, RequestTimeout does not.
    bool warn;
  } rows[] = {
      {200, "", "", none, no_code, false},
      {204, "", "", none, no_code, false},
      {206, "", "", none, no_code, false},
      {201, "made", typeid(Error).name(), 201, no_code, true},
      {302, "moved", typeid(Error).name(), 302, no_code, true},
      {404, "", typeid(NotFound).name(), none, no_code, true},
      {409, "busy", typeid(ServerError).name(), 409, no_code, false},
      {500, "", typeid(ServerError).name(), 500, no_code, false},
      {503, "slow", typeid(ServerError).name(), 503, no_code, false},
      {400, error_body("ExpiredToken"), typeid(CredentialsError).name(), none, no_code, false},
      {400, error_body("RequestTimeTooSkewed"), typeid(CredentialsError).name(), none, no_code,
       false},
      {400, error_body("RequestTimeout"), typeid(ServerError).name(), 400,
       std::string("RequestTimeout"), false},
      {400, error_body("InvalidArgument"), typeid(Error).name(), 400,
       std::string("InvalidArgument"), true},
      {400, "<Other/>", typeid(Error).name(), 400, std::string(), true},
      {403, error_body("RequestTimeTooSkewed"), typeid(CredentialsError).name(), 403,
       std::string("RequestTimeTooSkewed"), false},
      {403, error_body("AccessDenied"), typeid(Forbidden).name(), 403, std::string("AccessDenied"),
       false},
      {403, "<Error/>", typeid(Forbidden).name(), 403, std::string(), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    SCOPED_TRACE(row.body);
    auto out = classify(row.status, row.body);
    EXPECT_EQ(out.type, row.type);
    EXPECT_EQ(out.status, row.expected_status);
    EXPECT_EQ(out.code, row.expected_code);
    EXPECT_EQ(out.warn, row.warn);
  }
}

TEST(Classify, MessagesCarryTheBodyOrThePath) {
  // Starts as true, so that the false seen below must have been written by the call.
  bool read = true;
  auto missing = classify(404, "never read", &read);
  EXPECT_FALSE(read);
  // With the body left unread, the message has to name the path instead.
  EXPECT_NE(missing.message.find("/prefix/name"), std::string::npos);
  EXPECT_EQ(classify(500, "").message, "");
  EXPECT_EQ(classify(503, "try later").message, "try later");
  auto denied = classify(403, error_body("AccessDenied"));
  EXPECT_NE(denied.message.find("<Code>AccessDenied</Code>"), std::string::npos);
  EXPECT_NE(classify(400, error_body("ExpiredToken")).message.find("ExpiredToken"),
            std::string::npos);
}

TEST(Classify, UnreadableErrorDocumentIsAnAnswerError) {
  bool warn = false;
  // The body is cut off in the middle of an element. For both statuses that must surface as
  // AnswerError and not as an error guessed from the status alone.
  for (int status : {400, 403}) {
    EXPECT_THROW(classify_answer(
                     status, [] { return std::string("<Error><Code>"); }, "/p", warn),
                 AnswerError);
  }
}

}  // namespace
}  // namespace objectstore
