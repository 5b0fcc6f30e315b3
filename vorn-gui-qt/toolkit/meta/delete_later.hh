#pragma once
// toolkit/meta/: meta-object helpers: connection rules, late deletion, shared widgets.
//
// Deleting Qt objects that may still have events or signals on their way.
#include <QObject>

namespace vorn {

/// Detaches every receiver of the object's progress reports (for a network
/// reply, QNetworkReply::downloadProgress) and schedules its deletion with
/// deleteLater: it stops reporting at once and is freed when control is
/// back in the event loop, so it may be released inside one of its own
/// signals. Null does nothing.
void delete_later(QObject* object);

/// The same for a chosen signal of the object.
template <class Object, class Signal>
void delete_later(Object* object, Signal signal) {
  if (object == nullptr) return;
  QObject::disconnect(object, signal, nullptr, nullptr);
  object->deleteLater();
}

/// A deleter for shared and unique pointers that hold Qt objects (list
/// rows, replies): the object goes through delete_later, never `delete`.
///
///     std::shared_ptr<QWidget> row(new Row(model), vorn::LaterDeleter());
struct LaterDeleter {
  void operator()(QObject* object) const { delete_later(object); }
};

}  // namespace vorn
