#pragma once
// A container whose height is animated between 0 and its content's.

#include <iosfwd>

#include <QPropertyAnimation>
#include <QWidget>

namespace vorn {

/// CollapsingPanel shows one content widget and animates its own height
/// between 0 and the content's preferred height. While open or opening
/// it follows the content (shown, hidden, resized, re-laid out); at height
/// 0 it hides itself so that the surrounding layout closes the gap.
class CollapsingPanel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int animated_height READ animated_height WRITE set_height NOTIFY height_changed)

 public:
  enum State { Opening = 0, Open = 1, Closing = 2, Closed = 3 };
  static constexpr int animation_ms = 200;

  CollapsingPanel(QWidget* content, QWidget* parent = nullptr);

  QWidget* content() const { return content_widget; }
  State state() const { return current; }
  int animated_height() const { return panel_height; }
  /// The animation's writer: resizes the panel, hides it at 0 and shows it
  /// again above.
  void set_height(int height);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void height_changed();
  void collapsing();
  void expanding();
  void collapsed();
  void expanded();

 public Q_SLOTS:
  /// Opens to the content's preferred height; while open, only when
  /// `force` is set (to follow a content that changed).
  void expand(bool force = false);
  void collapse();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// A content without a layout of its own asks the panel's layout when
  /// its preferred size changes: that is followed too.
  bool event(QEvent* event) override;

 private Q_SLOTS:
  void movement_ended();

 private:
  void move_to(int target);

  QWidget* content_widget;
  int panel_height = 1;
  QPropertyAnimation* animation;
  State current = Open;
};

std::ostream& operator<<(std::ostream& out, CollapsingPanel::State state);

}  // namespace vorn
