/*
 * Turns failed connections and wrong-thread calls into assertion errors, cuts parts off from their
 * owner, and logs what guarded bodies raise.
 */
#include "vorn-gui-qt/toolkit/meta/meta_object.hh"

#include <QThread>

#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vorn.meta_object");

namespace vorn {

QMetaObject::Connection checked(const QMetaObject::Connection& connection) {
  VIMO_ASSERT(static_cast<bool>(connection));
  return connection;
}

void cut_inner_connections(QObject* owner) {
  if (owner == nullptr) return;
  // findChildren searches recursively by default, so deeper descendants are cut too; their
  // connections to other receivers stay.
  for (QObject* part : owner->findChildren<QObject*>()) part->disconnect(owner);
}

void assert_own_thread(const QObject* object) {
  VIMO_ASSERT(object != nullptr && object->thread() == QThread::currentThread());
}

namespace detail {

void log_dropped(const char* what, const std::exception* error) {
  // `guarded` is noexcept and calls this from its handlers, so an exception leaving here would end
  // the program.
  try {
    VIMO_ERROR("%s: dropped an error: %s", what, error != nullptr ? error->what() : "unknown");
  } catch (...) {
    // Logging itself failed; nothing is left to tell.
  }
}

}  // namespace detail
}  // namespace vorn
