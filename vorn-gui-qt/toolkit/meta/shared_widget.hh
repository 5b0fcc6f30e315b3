#pragma once
// Widgets held by shared pointers.

#include <memory>
#include <utility>

#include <QPointer>

#include "vorn-gui-qt/app/delete_later.hh"

namespace vorn {

/// Makes a widget held by shared pointers whose last release schedules
/// the deletion instead of deleting at once: a row that has itself removed
/// from a list inside one of its own signals is still alive when that
/// signal returns. A widget its Qt parent deleted first is left alone.
///
///     std::shared_ptr<UserItem> item = make_shared_widget<UserItem>(user, false, this);
template <class T, class... Args>
std::shared_ptr<T> make_shared_widget(Args&&... args) {
  T* widget = new T(std::forward<Args>(args)...);
  QPointer<T> alive(widget);
  return std::shared_ptr<T>(widget, [alive](T*) {
    if (alive) delete_later(alive.data());
  });
}

}  // namespace vorn
