/*
 * Starts one asynchronous accept and turns its completion into the end of the operation. _start
 * passes on_accepted as handler, which raises an error for a failure and calls done on every path;
 * _abort cancels and then waits for that same completion.
 */
#include "sched/io/accept_operation.hh"

#include <ostream>

#include "sched/io/socket_operation.hh"
#include "sched/net/errors.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("sched.AcceptOperation");

namespace sched {

AcceptOperation::AcceptOperation(Acceptor& acceptor, Endpoint& peer_endpoint, Socket& peer)
    : acceptor_(&acceptor),
      peer_endpoint_(&peer_endpoint),
      peer_(&peer),
      alive_(std::make_shared<char>()) {}

AcceptOperation::~AcceptOperation() = default;

void AcceptOperation::print(std::ostream& out) const {
  // The error code overload keeps printing from throwing on a closed acceptor.
  boost::system::error_code error;
  Endpoint local = acceptor_->local_endpoint(error);
  out << "accept on ";
  if (error)
    out << "closed acceptor";
  else
    out << local;
}

void AcceptOperation::_start() {
  std::weak_ptr<char> alive = alive_;
  acceptor_->async_accept(*peer_, *peer_endpoint_,
                          [this, alive](const boost::system::error_code& error) {
                            // The weak pointer expires with the operation, so a late completion
                            // does not touch it.
                            if (!alive.expired()) on_accepted(error);
                          });
}

void AcceptOperation::on_accepted(const boost::system::error_code& error) {
  if (error == boost::system::errc::operation_canceled) {
    VIMO_LOG(2, "%s cancelled", *this);
  } else if (error) {
    VIMO_LOG(2, "%s failed: %s", *this, error.message());
    _raise<net::Error>(error.message());
  } else {
    VIMO_LOG(2, "%s: connection from %s", *this, *peer_endpoint_);
  }
  done();
}

void AcceptOperation::_abort() {
  VIMO_LOG(2, "%s aborted", *this);
  // Set before the cancel, so it holds even if cancel throws.
  aborted_ = true;
  acceptor_->cancel();
  detail::await_completion(*this);
}

}  // namespace sched
