#pragma once
// Turning a host name and a service into one endpoint without blocking the
// scheduler's thread.
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include "sched/core/operation.hh"

namespace sched {

/// ResolveOperation looks up `host` and `service` on the resolver of the
/// scheduler's I/O service (the look-up itself runs on the library's own
/// thread) and keeps the first endpoint found. With `ipv4_only` only IPv4
/// addresses are asked for. A failed or empty look-up raises
/// net::ResolutionError from `run`; an aborted one completes without
/// result, and `aborted` says so.
template <class P>
class ResolveOperation : public Operation {
 public:
  using Endpoint = typename P::endpoint;

  ResolveOperation(const std::string& host, const std::string& service, bool ipv4_only);
  ~ResolveOperation() override;

  const Endpoint& endpoint() const { return endpoint_; }
  bool aborted() const { return aborted_; }
  /// One fixed text, the same for every protocol.
  static const char* fixed_text() { return "name resolution"; }
  void print(std::ostream& out) const override;

 protected:
  void _start() override;
  void _abort() override;

 private:
  void on_resolved(const boost::system::error_code& error,
                   const typename P::resolver::results_type& results);

  typename P::resolver resolver_;
  bool aborted_ = false;
  std::string host_;
  std::string service_;
  Endpoint endpoint_;
  bool ipv4_only_;
  std::shared_ptr<char> alive_;
};

/// Resolves `host` and `service` to one endpoint (suspends, no time limit).
/// Raises net::ResolutionError when nothing is found, the look-up fails, or
/// another party aborts it.
template <class P = boost::asio::ip::tcp>
typename P::endpoint resolve(const std::string& host, const std::string& service, bool ipv4_only);

boost::asio::ip::tcp::endpoint resolve_tcp(const std::string& host, const std::string& service,
                                           bool ipv4_only);
boost::asio::ip::udp::endpoint resolve_udp(const std::string& host, const std::string& service,
                                           bool ipv4_only);

extern template class ResolveOperation<boost::asio::ip::tcp>;
extern template class ResolveOperation<boost::asio::ip::udp>;
extern template boost::asio::ip::tcp::endpoint resolve<boost::asio::ip::tcp>(const std::string&,
                                                                             const std::string&,
                                                                             bool);
extern template boost::asio::ip::udp::endpoint resolve<boost::asio::ip::udp>(const std::string&,
                                                                             const std::string&,
                                                                             bool);

}  // namespace sched
