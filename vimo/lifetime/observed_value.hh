#pragma once
// A value that announces every assignment.
#include <utility>

#include <boost/signals2/signal.hpp>

namespace vimo {

/// ObservedValue is a value of type T with a signal that carries the new
/// value each time the value is set. Copies take the value only: listeners
/// stay with the object they connected to.
///
///     vimo::ObservedValue<std::string> name;
///     name.changed.connect([](const std::string& n) { show(n); });
///     name.set("Ada");   // show("Ada")
///
/// Engine thread only; slots run inside `set`, in connection order.
template <class T>
class ObservedValue {
 public:
  ObservedValue() : value() {}
  explicit ObservedValue(const T& initial) : value(initial) {}
  ObservedValue(const ObservedValue& other) : value(other.value) {}
  /// Assigns the value only; this object's listeners stay and are not told.
  ObservedValue& operator=(const ObservedValue& other) {
    value = other.value;
    return *this;
  }

  /// Assigns `v` and emits `changed`, also when `v` equals the old value.
  /// A slot's exception leaves `set` after the value was assigned.
  void set(const T& v) {
    value = v;
    changed(value);
  }
  const T& get() const { return value; }

  T value;
  boost::signals2::signal<void(const T&)> changed;
};

}  // namespace vimo
