#include "http/objectstore/errors.hh"

#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("objectstore.errors");

namespace objectstore {

namespace {
const char* const request_error_template = "object store %s of %s failed after %s attempts: %s";

std::string request_message(const std::string& operation, const std::string& key, int attempt,
                            const vimo::Exception* inner) {
  return vimo::format_string(request_error_template, operation, key, attempt,
                             inner ? std::string(inner->what()) : std::string());
}
}  // namespace

Error::Error(const std::string& message, std::optional<int> status, std::optional<std::string> code)
    : vimo::Error(message), status_(status), code_(std::move(code)) {}

TooLargeError::TooLargeError(const std::string& message, std::size_t limit)
    : AnswerError(message), limit_(limit) {}

RequestError::RequestError(const std::string& operation, const std::string& key, int attempt,
                           std::unique_ptr<vimo::Exception> inner)
    : vimo::Error(request_message(operation, key, attempt, inner.get())),
      attempt_(attempt),
      operation_(operation),
      key_(key) {
  if (inner) inner_exception(std::move(inner));
}

bool not_found(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const NotFound&) {
    return true;
  } catch (const RequestError& e) {
    return dynamic_cast<const NotFound*>(e.inner().get()) != nullptr;
  } catch (...) {
    return false;
  }
}

}  // namespace objectstore
