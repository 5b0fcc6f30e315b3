#include "server/notifications/notification_client.hh"

#include <ostream>
#include <utility>

#include "sched/core/scheduler.hh"
#include "server/limits.hh"
#include "server/notifications/notification_client_impl.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("server.NotificationClient");

namespace server {

const sched::Duration NotificationClient::default_ping_period = std::chrono::seconds(30);
const sched::Duration NotificationClient::default_connect_timeout = std::chrono::seconds(20);
const sched::Duration NotificationClient::default_handshake_timeout = std::chrono::seconds(15);

NotificationClient::Status::Status(bool connected, bool recoverable, const vimo::Exception& error,
                                   std::int32_t reconnections)
    : connected(connected), recoverable(recoverable), error(error), reconnections(reconnections) {}

std::string NotificationClient::Status::message() const {
  return connected ? std::string() : std::string(error.what());
}

NotificationClient::NotificationClient(StatusCallback status_callback, RetryCallback retry_callback,
                                       Fingerprint fingerprint, sched::Duration reconnect_delay) {
  VIMO_ASSERT(static_cast<bool>(status_callback));
  impl_ = std::make_unique<Impl>(*this, std::move(status_callback), std::move(retry_callback),
                                 std::move(fingerprint), reconnect_delay);
}

NotificationClient::NotificationClient(const std::string& host, std::uint16_t port,
                                       StatusCallback status_callback, RetryCallback retry_callback,
                                       Fingerprint fingerprint, sched::Duration reconnect_delay)
    : NotificationClient(std::move(status_callback), std::move(retry_callback),
                         std::move(fingerprint), reconnect_delay) {
  set_endpoint(host, port);
}

NotificationClient::~NotificationClient() {
  VIMO_LOG(2, "%s: destroyed", *this);
  impl_.reset();
}

void NotificationClient::set_endpoint(const std::string& host, std::uint16_t port) {
  VIMO_LOG(2, "%s: endpoint %s:%s", *this, host, port);
  impl_->host = host;
  impl_->port = port;
}

const std::string& NotificationClient::host() const { return impl_->host; }

std::uint16_t NotificationClient::port() const { return impl_->port; }

void NotificationClient::connect(const std::string& user_id, const vimo::UUID& device_id,
                                 const std::string& session_id) {
  connect(NotificationIdentity{user_id, device_id, session_id});
}

void NotificationClient::connect(const NotificationIdentity& identity) { impl_->connect(identity); }

void NotificationClient::disconnect() { impl_->disconnect(); }

std::unique_ptr<Notification> NotificationClient::poll() {
  std::unique_ptr<Notification> notification = impl_->queue.take();
  VIMO_LOG(2, "%s: handed out %s", *this, *notification);
  return notification;
}

std::size_t NotificationClient::queued() const { return impl_->queue.size(); }

sched::Barrier& NotificationClient::connected_barrier() { return impl_->connected; }

bool NotificationClient::connected() const { return impl_->connected.opened(); }

std::int32_t NotificationClient::reconnections() const { return impl_->reconnections; }

sched::Duration NotificationClient::ping_period() const { return impl_->ping_period; }

void NotificationClient::set_ping_period(sched::Duration period) { impl_->set_ping_period(period); }

sched::Duration NotificationClient::ping_timeout() const {
  return scaled_period(impl_->ping_period, 2);
}

sched::Duration NotificationClient::reconnect_delay() const { return impl_->reconnect_delay; }

void NotificationClient::set_reconnect_delay(sched::Duration delay) {
  impl_->reconnect_delay = delay;
}

void NotificationClient::set_connect_timeout(sched::Duration timeout) {
  impl_->connect_timeout = timeout;
}

void NotificationClient::set_handshake_timeout(sched::Duration timeout) {
  impl_->handshake_timeout = timeout;
}

void NotificationClient::print(std::ostream& out) const { out << *impl_; }

}  // namespace server
