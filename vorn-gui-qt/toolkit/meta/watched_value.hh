#pragma once
// A value whose changes the holding widget follows.

namespace vorn {

/// WatchedValue holds one int and calls `changed` after each assignment of
/// a different value; an equal value changes nothing. Widgets whose page or
/// mode follows a value inherit it beside their Qt base and override
/// `changed` to bring their looks up to date.
///
///     class SendView : public QWidget, public vorn::WatchedValue { ... };
///     view->set(1);  // SendView::changed runs once, after the value is 1
class WatchedValue {
 public:
  /// Stores `initial` without calling `changed`.
  explicit WatchedValue(int initial) : value(initial) {}
  virtual ~WatchedValue() = default;

  int get() const { return value; }
  void set(int next) {
    if (next == value) return;
    value = next;
    changed();
  }

 protected:
  /// Called after `value` took a new value.
  virtual void changed() {}

  int value;
};

}  // namespace vorn
