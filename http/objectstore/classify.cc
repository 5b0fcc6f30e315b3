/*
 * Turns the status of a store answer into a plain return or an exception whose class tells the
 * caller how to go on. Most statuses are settled in the switch; 400 and 403 leave it, and the
 * error code in their XML body decides. The body comes through a callback, so a success or a 404
 * never fetches it.
 */
#include "http/objectstore/classify.hh"

#include "http/objectstore/document.hh"
#include "http/objectstore/errors.hh"
#include "http/objectstore/limits.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("objectstore.classify");

namespace objectstore {

namespace {
const char* const code_expired_token = "ExpiredToken";
const char* const code_time_skewed = "RequestTimeTooSkewed";
// The store gave up waiting for the request body: worth another try.
const char* const code_request_timeout = "RequestTimeout";

const char* const not_found_template = "no object in the store at %s";
const char* const credentials_template = "store refused the grant: %s";
}  // namespace

void classify_answer(int status, const std::function<std::string()>& body, const std::string& path,
                     bool& warn, const std::function<std::string(const std::string&)>& mask) {
  auto shown = [&](const std::string& text) { return mask ? mask(text) : text; };
  warn = false;
  switch (status) {
    case 200:
    case 204:
    case 206:
      return;
    case 404:
      // Set before the throw, because the caller reads it in its handler.
      warn = true;
      throw NotFound(vimo::format_string(not_found_template, path), std::nullopt, std::nullopt);
    case 409:
    case 500:
    case 503:
      throw ServerError(shown(body()), status, std::nullopt);
    case 400:
    case 403:
      break;
    default:
      warn = true;
      throw Error(shown(body()), status, std::nullopt);
  }
  // Parsed before masking, so that a mask cannot spoil the document or its code. A missing code
  // reads as "" and matches none of the known codes.
  auto document = read_document(body(), vimo::format_string("error answer for %s", path),
                                limits::document_size_max);
  std::string code = document.get<std::string>("Error.Code", "");
  VIMO_LOG(3, "store error code %s", code);
  auto text = shown(write_document(document));
  if (status == 400) {
    if (code == code_expired_token || code == code_time_skewed)
      throw CredentialsError(vimo::format_string(credentials_template, code), std::nullopt,
                             std::nullopt);
    // As a ServerError this 400 is counted and retried after a pause by Client::request, which
    // gives up other 400 codes as plain errors.
    if (code == code_request_timeout) throw ServerError(text, 400, code);
    VIMO_LOG(2, "%s: %s", code, text);
    warn = true;
    throw Error(text, 400, code);
  }
  if (code == code_time_skewed) {
    VIMO_LOG(2, "request time refused: %s", text);
    throw CredentialsError(text, 403, code);
  }
  VIMO_LOG(2, "access refused: %s", text);
  throw Forbidden(text, 403, code);
}

}  // namespace objectstore
