#pragma once
// The service's grant of access to its object store, read from the transfer
// location it answers, and the object-store client built on it.
#include <exception>
#include <functional>
#include <memory>

#include "engine/machine/store/store_limits.hh"
#include "http/objectstore/client.hh"
#include "sched/duration.hh"
#include "server/records/location.hh"
#include "vimo/core/exception.hh"

namespace engine {
namespace machine {

/// StoreAccessError is a location that does not grant usable access: of
/// another kind than the one asked for, or with an address or credentials
/// that cannot be read.
class StoreAccessError : public vimo::Error {
 public:
  using vimo::Error::Error;
};

/// StoreAccess is where a transaction's objects live and the temporary
/// credentials that reach them.
struct StoreAccess {
  objectstore::Endpoint endpoint;
  objectstore::Credentials credentials;
};

/// Reads the bucket-style grant out of a request location:
///
/// | member          | holds                                              |
/// |-----------------|----------------------------------------------------|
/// | `url`           | scheme://host[:port]/bucket[/key prefix]           |
/// | `authorization` | access key id, ':', secret key                     |
/// | `token`         | the session token                                  |
/// | `method`        | the store's region                                 |
/// | `valid_until`   | when the grant ends                                |
/// | `valid_from`    | the service's clock when it made the grant         |
///
/// Plain http is accepted for loopback hosts only. Raises StoreAccessError.
StoreAccess store_access(const server::RequestLocation& location);

/// The bucket-style grant of a location of any kind; StoreAccessError for a
/// null one or one of another kind.
StoreAccess store_access(const server::TransferLocation* location);

/// The upload address of a single-address location; StoreAccessError for a
/// null one, one of another kind or an empty address.
std::string upload_address(const server::TransferLocation* location);

/// LocationSource answers the service's location for the transaction's
/// storage: `keep` true may answer the one already known, false asks the
/// service again (after the store refused the credentials). Suspends.
using LocationSource = std::function<std::unique_ptr<server::TransferLocation>(bool keep)>;

/// Whether a failure to obtain the stored copy's access may pass if asked
/// again: no answer or a transport failure, a malformed answer, a fault
/// of the service (5xx). Refusals, an answer without a usable grant, a
/// transaction that is gone, a session that ended and termination do not.
bool access_may_pass(const std::exception_ptr& error);

/// `source`, asked again while it fails in a way that may pass: each such
/// failure is logged and followed by a pause that starts at `first` and
/// doubles up to `longest`. Other failures pass at once.
LocationSource retried_location(LocationSource source,
                                sched::Duration first = store_limits::access_retry_first,
                                sched::Duration longest = store_limits::access_retry_longest);

/// The endpoint a grant's `granted` one stands for when the setting (the
/// value of texts::env_store_endpoint, scheme://host[:port][/path]) is not
/// empty: its scheme and host, and its path or else the grant's. Plain
/// http only to loopback; StoreAccessError for a setting of another form.
objectstore::Endpoint overridden_endpoint(const objectstore::Endpoint& granted,
                                          const std::string& setting);

/// StoreClient is an object-store client whose endpoint and credentials
/// come from the service's locations (the endpoint overridden by the
/// setting, see overridden_endpoint); a refresh asks the source for a
/// fresh one, which may also move the endpoint.
class StoreClient : public objectstore::Client {
 public:
  /// Asks the source once (suspends); its errors and StoreAccessError pass.
  explicit StoreClient(const LocationSource& source);
  objectstore::Endpoint endpoint(const objectstore::Credentials& credentials) const override;

 private:
  StoreClient(const LocationSource& source, std::shared_ptr<objectstore::Endpoint> endpoint);
  std::shared_ptr<objectstore::Endpoint> endpoint_;
};

/// The pause before the next attempt after `failures` failed ones:
/// store_limits::retry_base^failures times the unit, capped.
sched::Duration retry_pause(int failures);

}  // namespace machine
}  // namespace engine
