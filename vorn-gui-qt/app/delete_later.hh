#pragma once
// Stand-in until the desktop client foundation lands its own: the deleter
// of shared Qt objects.

#include <QObject>

namespace vorn {

/// Detaches every receiver of the object's signals and schedules its
/// deletion; it never deletes directly.
inline void delete_later(QObject* object) {
  if (object == nullptr) return;
  QObject::disconnect(object, nullptr, nullptr, nullptr);
  object->deleteLater();
}

}  // namespace vorn
