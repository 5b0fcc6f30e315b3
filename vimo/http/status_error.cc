#include "vimo/http/status_error.hh"

namespace vimo {
namespace http {

StatusError::StatusError(std::int32_t code, const std::string& message)
    : Error(message), code_(code) {}

}  // namespace http
}  // namespace vimo
