/*
 * Turns an exception into the answer bytes that a calling peer reads as a failure.
 */
#include "net/procedures/failure_answer.hh"

#include <string>

#include "net/limits.hh"
#include "net/procedures/procedure.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("net.FailureAnswer");

namespace net {

void write_failure(vimo::serialization::BinaryWriter& out, std::exception_ptr error) {
  std::string message = unknown_failure;
  try {
    // A null `error`, which must not be rethrown, and one that is not a std::exception both leave
    // the default text in place.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
  }
  VIMO_WARNING("answering a failed procedure call: %s", vimo::exception_string(error));
  if (message.size() > limits::failure_message_bytes) message.resize(limits::failure_message_bytes);
  out.write(answer_failure);
  out.write(message);
  // The reading side expects a 16-bit frame count after the text, so the zero must keep that
  // width.
  out.write(std::uint16_t{0});
}

}  // namespace net
