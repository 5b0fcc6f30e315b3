/*
 * Turns the storage locations the service answers into an endpoint with credentials, or into a
 * plain upload address, and raises StoreAccessError for what it cannot read. StoreClient joins the
 * steps: its refresh function asks the source, parses the grant, applies the endpoint setting,
 * writes the result to an endpoint shared with the client and returns the credentials. The
 * endpoint is therefore a by-product of fetching credentials. A source can first be wrapped by
 * retried_location, which repeats the failures access_may_pass accepts.
 */
#include "engine/machine/store/store_access.hh"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/machine/store/store_limits.hh"
#include "engine/texts.hh"
#include "http/errors.hh"
#include "sched/core/wait.hh"
#include "sched/exceptions.hh"
#include "server/errors.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/http/status_error.hh"
#include "vimo/json/error.hh"
#include "vimo/serialization/errors.hh"

VIMO_LOG_COMPONENT("engine.transfer.store_access");

namespace engine {
namespace machine {

namespace {
constexpr const char* no_location = "the service answered no storage location";
constexpr const char* wrong_kind = "the service answered a storage location of another kind";
constexpr const char* bad_url = "the storage address %s is not scheme://host/bucket[/prefix]";
constexpr const char* plain_remote = "plain http to the storage host %s: only loopback may";
constexpr const char* bad_keys = "the storage grant carries no access key and secret";
constexpr const char* no_address = "the service answered an empty upload address";
constexpr const char* bad_override = "%s is not scheme://host[:port][/path]: %s";

bool loopback(const std::string& host_port) {
  std::string host = host_port;
  if (!host.empty() && host.front() == '[') {
    // A bracketed IPv6 host holds colons of its own, so it is cut at the bracket: "[::1]:9000"
    // gives "::1".
    host = host.substr(1, host.find(']') - 1);
  } else {
    auto colon = host.rfind(':');
    if (colon != std::string::npos) host.erase(colon);
  }
  return host == "localhost" || host == "::1" || host.compare(0, 4, "127.") == 0;
}
}  // namespace

StoreAccess store_access(const server::RequestLocation& location) {
  StoreAccess access;
  const std::string& url = location.url;
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos) throw StoreAccessError(vimo::format_string(bad_url, url));
  const std::string scheme = url.substr(0, scheme_end);
  const auto host_begin = scheme_end + 3;
  const auto host_end = url.find('/', host_begin);
  if ((scheme != "https" && scheme != "http") || host_end == std::string::npos ||
      host_end == host_begin)
    throw StoreAccessError(vimo::format_string(bad_url, url));
  const std::string host = url.substr(host_begin, host_end - host_begin);
  if (scheme == "http" && !loopback(host))
    throw StoreAccessError(vimo::format_string(plain_remote, host));
  std::string rest = url.substr(host_end + 1);
  const auto slash = rest.find('/');
  std::string bucket = rest.substr(0, slash);
  // Without a second slash the whole rest is the bucket; npos must not reach the addition, where
  // it would wrap to 0 and make the bucket the prefix too.
  std::string prefix = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  if (bucket.empty()) throw StoreAccessError(vimo::format_string(bad_url, url));
  // The first colon separates the two, so a secret may itself contain colons: "id:a:b" gives "id"
  // and "a:b". An empty half is refused.
  const auto colon = location.authorization.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == location.authorization.size())
    throw StoreAccessError(bad_keys);
  // The bucket becomes the endpoint's path, while the key prefix travels with the credentials.
  access.endpoint = objectstore::Endpoint{scheme + "://", host, "/" + bucket};
  access.credentials = objectstore::Credentials(
      location.authorization.substr(0, colon), location.authorization.substr(colon + 1),
      location.token, location.method, bucket, prefix, location.valid_until, location.valid_from);
  VIMO_LOG(3, "storage access %s at %s", access.credentials, access.endpoint.url());
  return access;
}

StoreAccess store_access(const server::TransferLocation* location) {
  // Tested before the cast, since casting a null pointer also gives null and would be reported as
  // a wrong kind.
  if (!location) throw StoreAccessError(no_location);
  const auto* request = dynamic_cast<const server::RequestLocation*>(location);
  if (!request) throw StoreAccessError(wrong_kind);
  return store_access(*request);
}

std::string upload_address(const server::TransferLocation* location) {
  if (!location) throw StoreAccessError(no_location);
  const auto* simple = dynamic_cast<const server::SimpleLocation*>(location);
  if (!simple) throw StoreAccessError(wrong_kind);
  if (simple->address.empty()) throw StoreAccessError(no_address);
  return simple->address;
}

objectstore::Endpoint overridden_endpoint(const objectstore::Endpoint& granted,
                                          const std::string& setting) {
  if (setting.empty()) return granted;
  const auto scheme_end = setting.find("://");
  const std::string scheme =
      scheme_end == std::string::npos ? std::string() : setting.substr(0, scheme_end);
  const auto host_begin = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  // Without a path the search gives npos; the minimum turns it into the setting's length, so the
  // later substr(host_end) yields an empty path instead of throwing.
  const auto host_end = std::min(setting.find('/', host_begin), setting.size());
  const std::string host = setting.substr(host_begin, host_end - host_begin);
  if ((scheme != "https" && scheme != "http") || host.empty())
    throw StoreAccessError(vimo::format_string(bad_override, texts::env_store_endpoint, setting));
  if (scheme == "http" && !loopback(host))
    throw StoreAccessError(vimo::format_string(plain_remote, host));
  std::string path = setting.substr(host_end);
  while (!path.empty() && path.back() == '/') path.pop_back();
  objectstore::Endpoint result{scheme + "://", host, path.empty() ? granted.path : path};
  VIMO_LOG(2, "the storage endpoint %s stands for %s (%s)", result.url(), granted.url(),
           texts::env_store_endpoint);
  return result;
}

// The endpoint is allocated before the base class is built, because the refresh function handed to
// the base needs it and the member endpoint_ is initialised only afterwards.
StoreClient::StoreClient(const LocationSource& source)
    : StoreClient(source, std::make_shared<objectstore::Endpoint>()) {}

StoreClient::StoreClient(const LocationSource& source,
                         std::shared_ptr<objectstore::Endpoint> endpoint)
    : objectstore::Client([source, endpoint](bool keep) {
        auto location = source(keep);
        // A throw here or in the override leaves the shared endpoint as it was, since it is
        // assigned only after both have succeeded.
        StoreAccess access = store_access(location.get());
        *endpoint =
            overridden_endpoint(access.endpoint, vimo::os::getenv(texts::env_store_endpoint, ""));
        return access.credentials;
      }),
      endpoint_(std::move(endpoint)) {}

objectstore::Endpoint StoreClient::endpoint(const objectstore::Credentials&) const {
  return *endpoint_;
}

// Rethrows the error to sort it by type, so it must hold an exception. Types not named here,
// termination included, count as final.
bool access_may_pass(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const server::TransportError&) {
    return true;
  } catch (const http::CurlError&) {
    return true;
  } catch (const vimo::json::ParseError&) {
    return true;
  } catch (const vimo::serialization::Error&) {
    return true;
  } catch (const nlohmann::json::exception&) {
    return true;
  } catch (const vimo::http::StatusError& e) {
    // A 503 may pass, a 404 does not.
    return e.code() >= 500;
  } catch (...) {
    return false;
  }
}

LocationSource retried_location(LocationSource source, sched::Duration first,
                                sched::Duration longest) {
  return [source = std::move(source), first, longest](bool keep) {
    // Local to the call, so every new request for access starts again at the first pause.
    sched::Duration pause = first;
    for (;;) {
      try {
        return source(keep);
      } catch (const sched::Terminate&) {
        throw;
      } catch (...) {
        if (!access_may_pass(std::current_exception())) throw;
        VIMO_WARNING("the stored copy's access: %s; asked again in %s", vimo::exception_string(),
                     sched::duration_string(pause));
      }
      // Sleeps after the handler has ended, so no exception is being handled while the coroutine
      // is suspended.
      sched::sleep(pause);
      // With the default limits the pauses run 1, 2, 4 and so on to 512 seconds, then stay at 600.
      // The first pause itself is not capped.
      pause = std::min(2 * pause, longest);
    }
  };
}

sched::Duration retry_pause(int failures) {
  const double ms = std::pow(store_limits::retry_base, std::max(failures, 0)) *
                    static_cast<double>(store_limits::retry_unit_ms);
  // Capped while still a double, because a high failure count could exceed what the integer holds.
  // No failures give 100 ms, three give 337 ms, and from fourteen on it is 20000 ms.
  const auto capped = std::min<double>(ms, static_cast<double>(store_limits::retry_cap_ms));
  return std::chrono::milliseconds(static_cast<std::int64_t>(capped));
}

}  // namespace machine
}  // namespace engine
