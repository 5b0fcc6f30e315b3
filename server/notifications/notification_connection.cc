#include "server/notifications/notification_connection.hh"

#include <sstream>
#include <utility>

#include "server/limits.hh"
#include "server/wire_names.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/json/json.hh"
#include "vimo/os/platform.hh"

VIMO_LOG_COMPONENT("server.NotificationConnection");

namespace server {

namespace key = wire::key;
using vimo::json::Object;

namespace {

/// The version the connect request announces.
constexpr std::int64_t version_major = 0;
constexpr std::int64_t version_minor = 9;
constexpr std::int64_t version_third = 40;

std::string message_line(const Object& message) {
  std::ostringstream out;
  vimo::json::write(out, message, true);
  return out.str();
}

std::string device_text(const vimo::UUID& device) {
  std::ostringstream out;
  out << device;
  return out.str();
}

TransientNotificationError transient(const std::string& what, const vimo::Exception& cause) {
  TransientNotificationError error(what + ": " + cause.what());
  error.inner_exception(std::make_unique<vimo::Exception>(cause));
  return error;
}

}  // namespace

NotificationConnection::NotificationConnection(const std::string& host, std::uint16_t port,
                                               const Fingerprint& pin,
                                               const NotificationIdentity& identity,
                                               sched::Duration connect_timeout,
                                               sched::Duration handshake_timeout)
    : name_(vimo::format_string("notification connection to %s:%s", host, port)) {
  VIMO_LOG(2, "%s for user %s device %s", name_, identity.user_id, identity.device_id);
  try {
    socket_ = std::make_unique<net::PinnedTlsSocket>(host, std::to_string(port), pin,
                                                     sched::OptionalDuration(connect_timeout));
    socket_->background_shutdown = true;
  } catch (const vimo::Exception& error) {
    throw transient(name_ + " failed", error);
  }
  send(message_line({{key::greeting, std::string(wire::text::notification_greeting)}}));
  std::string answer = read_line(handshake_timeout);
  std::string greeting;
  try {
    std::istringstream in(answer);
    boost::any tree = vimo::json::read(in);
    const Object& object = boost::any_cast<const Object&>(tree);
    greeting = boost::any_cast<const std::string&>(object.at(key::greeting));
  } catch (const std::exception&) {
    throw TransientNotificationError(name_ + ": the greeting's answer is malformed");
  }
  if (greeting != wire::text::notification_greeting) {
    throw TransientNotificationError(name_ + ": the service answered another greeting");
  }
  Object version{
      {key::major, version_major}, {key::minor, version_minor}, {key::third, version_third}};
  send(message_line({{key::user_id, identity.user_id},
                     {key::session_id, identity.session_id},
                     {key::device_id, device_text(identity.device_id)},
                     {key::client_version, version},
                     {key::platform, vimo::os::platform_name()},
                     {key::platform_version, vimo::os::version_text()}}));
  std::unique_ptr<Notification> reply = read(connect_timeout);
  if (reply->type == NotificationType::reconnect) {
    throw NotificationRefusedError(name_ + ": the service asked to reconnect while connecting");
  }
  auto* code = dynamic_cast<CodeMessageNotification*>(reply.get());
  if (code == nullptr) {
    throw NotificationRefusedError(vimo::format_string(
        "%s: the service answered the connect request with %s", name_, reply->type));
  }
  if (code->code != wire::code::notification_connect::accepted) {
    throw NotificationRefusedError(vimo::format_string(
        "%s: the service refused the connection (%s): %s", name_, code->code, code->message));
  }
  VIMO_LOG(1, "%s: connected", name_);
}

NotificationConnection::~NotificationConnection() = default;

void NotificationConnection::send(const std::string& line) {
  try {
    socket_->write(vimo::ReadOnlyWeakBuffer(line));
  } catch (const vimo::Exception& error) {
    throw transient(name_ + ": sending failed", error);
  }
}

std::string NotificationConnection::read_line(sched::Duration timeout) {
  try {
    vimo::Buffer line = socket_->read_until(std::string(1, vimo::json::terminator),
                                            sched::OptionalDuration(timeout));
    return line.string();
  } catch (const vimo::Exception& error) {
    throw transient(name_ + ": reading failed", error);
  }
}

std::unique_ptr<Notification> NotificationConnection::read(sched::Duration timeout) {
  std::string line = read_line(timeout);
  VIMO_LOG(4, "%s received %s bytes", name_, line.size());
  return decode_notification(line);
}

void NotificationConnection::ping() { send(message_line({{key::ping, std::int64_t(1)}})); }

}  // namespace server
