#include "engine/state/log_printers.hh"

#include "engine/engine.hh"
#include "engine/notification_queue.hh"
#include "engine/reports/event_report.hh"
#include "engine/reports/log_file.hh"
#include "engine/state/account.hh"
#include "vimo/format.hh"

namespace engine {

namespace {

template <class T>
std::string named(const T& object) {
  return vimo::detail::pointer_text(vimo::detail::type_name<T>(), &object);
}

}  // namespace

std::string log_name(const Engine& engine) { return named(engine); }
std::string log_name(const NotificationQueue& queue) { return named(queue); }
std::string log_name(const NotificationChannel& channel) { return named(channel); }
std::string log_name(const EventReporter& reporter) { return named(reporter); }
std::string log_name(const LogFile& file) { return named(file); }
std::string log_name(const Account& account) { return named(account); }

}  // namespace engine
