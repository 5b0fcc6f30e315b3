/*
 * Builds errors with their stack and cause, and turns them into text. The printing operator
 * follows the inner() links from the outermost error down to the first cause, while
 * exception_string gives one message without stack or causes.
 */
#include "vimo/core/exception.hh"

#include <ostream>

namespace vimo {

Exception::Exception(const std::string& message) : Exception(capture_backtrace(), message) {}

Exception::Exception(const Backtrace& backtrace, const std::string& message)
    : std::runtime_error(message), backtrace_(backtrace) {}

Exception::Exception(Exception&& other) noexcept
    : std::runtime_error(other),
      backtrace_(std::move(other.backtrace_)),
      inner_(std::move(other.inner_)) {}

Exception::~Exception() = default;

void Exception::inner_exception(std::unique_ptr<Exception> cause) {
  // Shared ownership is what lets copies of an exception point to one cause; a null `cause` clears
  // the earlier one.
  inner_ = std::shared_ptr<Exception>(std::move(cause));
}

namespace os {

KeyError::KeyError(const std::string& name) : Error("KeyError '" + name + "'") {}

}  // namespace os

std::ostream& operator<<(std::ostream& out, const Exception& exception) {
  for (const Exception* e = &exception; e != nullptr; e = e->inner().get()) {
    if (e != &exception) out << std::endl << "Exception was triggered by: ";
    out << e->what() << std::endl << e->backtrace();
  }
  return out;
}

std::string exception_string(std::exception_ptr exception) {
  if (!exception) exception = std::current_exception();
  if (!exception) throw Exception("no current exception present");
  try {
    // An exception_ptr can't be inspected directly, so it is rethrown here and the handlers sort
    // it by type.
    std::rethrow_exception(exception);
  } catch (const Exception& e) {
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception type";
  }
}

}  // namespace vimo
