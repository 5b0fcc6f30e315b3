/*
 * Looks up a host and service with the scheduler's asio resolver while the calling coroutine
 * waits. `resolve` runs a ResolveOperation on its own stack: `_start` issues the query,
 * `on_resolved` stores the first endpoint or raises, then marks the operation done. `_abort`
 * shares `aborted_` with that handler, so a cancelled query still completes but leaves no
 * endpoint.
 */
#include "sched/io/resolve.hh"

#include <ostream>

#include "sched/core/scheduler.hh"
#include "sched/io/socket_operation.hh"
#include "sched/net/errors.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("sched.ResolveOperation");

namespace sched {
namespace {
constexpr const char* nothing_found = "no address found";
constexpr const char* aborted_reason = "look-up aborted";
}  // namespace

template <class P>
ResolveOperation<P>::ResolveOperation(const std::string& host, const std::string& service,
                                      bool ipv4_only)
    : resolver_(scheduler().io_service()),
      host_(host),
      service_(service),
      endpoint_(boost::asio::ip::address_v4::any(), 0),
      ipv4_only_(ipv4_only),
      alive_(std::make_shared<char>()) {}

template <class P>
ResolveOperation<P>::~ResolveOperation() = default;

template <class P>
void ResolveOperation<P>::print(std::ostream& out) const {
  out << "resolve name: " << host_ << ":" << service_;
}

template <class P>
void ResolveOperation<P>::_start() {
  VIMO_LOG(2, "%s starts", *this);
  // The handler gets a weak reference, since a shared one would keep the token alive and hide that
  // the operation is gone.
  std::weak_ptr<char> alive = alive_;
  auto handler = [this, alive](const boost::system::error_code& error,
                               const typename P::resolver::results_type& results) {
    if (!alive.expired()) on_resolved(error, results);
  };
  const auto flags = typename P::resolver::flags();
  // Without the IPv4 restriction the first result, the one kept, may be an IPv6 address.
  if (ipv4_only_)
    resolver_.async_resolve(P::v4(), host_, service_, flags, handler);
  else
    resolver_.async_resolve(host_, service_, flags, handler);
}

template <class P>
void ResolveOperation<P>::on_resolved(const boost::system::error_code& error,
                                      const typename P::resolver::results_type& results) {
  // Tested before `error`, so a cancelled query raises nothing, and a result already queued when
  // the abort came is dropped too.
  if (aborted_) {
    VIMO_LOG(2, "%s aborted", *this);
  } else if (error) {
    VIMO_LOG(2, "%s failed: %s", *this, error.message());
    _raise<net::ResolutionError>(host_, error.message());
  } else if (results.empty()) {
    VIMO_LOG(2, "%s: %s", *this, nothing_found);
    _raise<net::ResolutionError>(host_, nothing_found);
  } else {
    // Later results are not kept: of two addresses for service "8080", the first is returned with
    // port 8080.
    endpoint_ = results.begin()->endpoint();
    boost::system::error_code ignored;
    VIMO_LOG(3, "%s is %s", host_, endpoint_.address().to_string(ignored));
  }
  // Reached on failure and abort as well; without it `await_completion` would go on waiting.
  done();
}

template <class P>
void ResolveOperation<P>::_abort() {
  VIMO_LOG(2, "%s: abort", *this);
  // Set before the wait below, during which `on_resolved` runs and reads it.
  aborted_ = true;
  resolver_.cancel();
  detail::await_completion(*this);
}

template <class P>
typename P::endpoint resolve(const std::string& host, const std::string& service, bool ipv4_only) {
  ResolveOperation<P> operation(host, service, ipv4_only);
  operation.run();
  // An aborted look-up has no address to give; the any-address it starts
  // with must not pass for one.
  if (operation.aborted()) throw net::ResolutionError(host, aborted_reason);
  return operation.endpoint();
}

boost::asio::ip::tcp::endpoint resolve_tcp(const std::string& host, const std::string& service,
                                           bool ipv4_only) {
  return resolve<boost::asio::ip::tcp>(host, service, ipv4_only);
}

boost::asio::ip::udp::endpoint resolve_udp(const std::string& host, const std::string& service,
                                           bool ipv4_only) {
  return resolve<boost::asio::ip::udp>(host, service, ipv4_only);
}

// The template bodies are in this source file, so another protocol needs its own instantiations
// here.
template class ResolveOperation<boost::asio::ip::tcp>;
template class ResolveOperation<boost::asio::ip::udp>;
template boost::asio::ip::tcp::endpoint resolve<boost::asio::ip::tcp>(const std::string&,
                                                                      const std::string&, bool);
template boost::asio::ip::udp::endpoint resolve<boost::asio::ip::udp>(const std::string&,
                                                                      const std::string&, bool);

}  // namespace sched
