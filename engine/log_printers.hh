#pragma once
// How log lines name the client state's objects that have no printed form
// of their own: the object's type and its address.
#include <string>

#include "vimo/core/format.hh"

namespace engine {

class Account;
class Engine;
class EventReporter;
class LogFile;
class NotificationChannel;
class NotificationQueue;

/// The object as a log line names it, "engine::Engine(0x5581...)": the
/// demangled name of its type (made once per type) and its address, as
/// the support library prints pointers to polymorphic objects. One printer
/// per type.
///
///     VIMO_LOG(1, "%s stopped", log_name(*this));
std::string log_name(const Engine& engine);
std::string log_name(const NotificationQueue& queue);
std::string log_name(const NotificationChannel& channel);
std::string log_name(const EventReporter& reporter);
std::string log_name(const LogFile& file);
std::string log_name(const Account& account);

/// What each printer returns: `object` named by the type T and its address.
/// Defined beside the class it names, where T is complete.
template <class T>
std::string named_object(const T& object) {
  return vimo::detail::pointer_text(vimo::detail::type_name<T>(), &object);
}

}  // namespace engine
