#pragma once
// How the interface's Qt classes use the meta-object system.
//
// - Classes with signals or slots declare Q_OBJECT first; signals are
//   Q_SIGNALS, slots Q_SLOTS, emitted with Q_EMIT (QT_NO_KEYWORDS is on).
// - Connect with pointer-to-member functions so a wrong connection fails to
//   compile; where a string form is needed (a slot with default arguments
//   reached by a signal with fewer), wrap it in `checked`.
// - Interface objects live on the interface thread; work from other threads
//   reaches them through queued signals or posted events (the two event
//   types below), never by calling them.
// - No exception leaves a slot or an event handler: bodies that can throw
//   run inside `guarded`, which logs and drops what they raise.
// - Objects that may still have events on their way are deleted with
//   deleteLater or vorn::delete_later (toolkit/meta/delete_later.hh).
#include <exception>
#include <utility>

#include <QEvent>
#include <QMetaObject>
#include <QObject>

namespace vorn {

/// The interface's own event types: both carry engine notifications to the
/// model hub, built on the engine thread and handled on the interface
/// thread.
constexpr QEvent::Type engine_values_event = static_cast<QEvent::Type>(QEvent::User + 1);
constexpr QEvent::Type engine_calls_event = static_cast<QEvent::Type>(QEvent::User + 2);

/// Raises vimo::AssertError when `connection` was not made (what Qt would
/// only warn about); returns it otherwise.
///
///     vorn::checked(QObject::connect(a, SIGNAL(done(int)), b, SLOT(finish())));
QMetaObject::Connection checked(const QMetaObject::Connection& connection);

/// Detaches every signal of `owner`'s descendants from `owner` itself
/// (slots and functors it is the context of). A class whose parts are
/// connected to its own members calls it first in its destructor: the
/// base destructors hide and delete the parts, and what they signal then
/// must not reach the members of a class that is already gone.
void cut_inner_connections(QObject* owner);

/// Raises vimo::AssertError unless the caller runs on `object`'s thread.
void assert_own_thread(const QObject* object);

namespace detail {
void log_dropped(const char* what, const std::exception* error);
}

/// Runs `body`; an exception it raises is logged (with `what`, a short
/// text naming the slot or handler) and dropped. Returns whether `body`
/// ended normally.
///
///     void Panel::on_sent() { vorn::guarded("Panel::on_sent", [&] { ... }); }
template <class Body>
bool guarded(const char* what, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (const std::exception& error) {
    detail::log_dropped(what, &error);
  } catch (...) {
    detail::log_dropped(what, nullptr);
  }
  return false;
}

}  // namespace vorn
