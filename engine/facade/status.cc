/*
 * Turns a caught exception into the single negative number an entry returns. The error is rethrown
 * and the catch clauses are tried from top to bottom, so their order is the table: a class has to
 * stand above its bases, or the base's row would decide first.
 */
#include "engine/facade/status.hh"

#include <new>
#include <stdexcept>

#include "engine/error.hh"
#include "http/errors.hh"
#include "sched/net/errors.hh"
#include "server/errors.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/http/status_error.hh"

namespace engine {
namespace api {

namespace {

// A code carried by an error becomes the status only when it is a failure.
std::int32_t carried(std::int32_t code) { return code < 0 ? code : status::failed; }

}  // namespace

// Every throw ends in a clause below, which is what lets this be noexcept.
std::int32_t status_of(const std::exception_ptr& error) noexcept {
  if (!error) return status::failed;
  try {
    std::rethrow_exception(error);
  } catch (const vimo::http::StatusError& e) {
    // Only a code of exactly 500 counts as the server's failure (-10); a 503, for example, gives
    // -2.
    return e.code() == 500 ? status::server_failed : status::network;
  } catch (const server::CodedError& e) {
    // A carried -101 passes through unchanged, while 0 or 5 becomes -3.
    return carried(e.code);
  } catch (const engine::Error& e) {
    return carried(e.code);
  } catch (const net::Error&) {
    return status::network;
  } catch (const http::CurlError&) {
    return status::network;
  } catch (const server::TransportError&) {
    return status::network;
  } catch (const server::LoginError105&) {
    return status::credential_refused;
  } catch (const server::LoginError210&) {
    return status::malformed;
  } catch (const server::LoginError888&) {
    return status::disabled;
  } catch (const server::AccessDeniedError&) {
    return status::access_denied;
  } catch (const server::LoginError102&) {
    return status::already_logged_in;
  } catch (const server::AccountError10003&) {
    return status::login_taken;
  } catch (const server::AccountError210&) {
    return status::malformed;
  } catch (const server::AccountError220&) {
    return status::name_refused;
  } catch (const server::AccountError10005&) {
    return status::profile_refused;
  } catch (const server::AccountError213&) {
    return status::password_refused;
  } catch (const vimo::Exception&) {
    // The general rows stay last, so they take only what no row above has claimed.
    return status::failed;
  } catch (const std::exception&) {
    return status::failed;
  } catch (...) {
    return status::failed;
  }
}

}  // namespace api
}  // namespace engine
