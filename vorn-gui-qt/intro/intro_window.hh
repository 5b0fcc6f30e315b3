#pragma once
// The introduction window of a first start. This is the least window the
// application needs to run: one page and a button that finishes it; the
// pages, animations and paging are the introduction's own work.
#include <QWidget>

namespace vorn {

/// IntroWindow presents the client at the first start. The forward button
/// finishes it: the window hides, emits `finished` and deletes itself.
class IntroWindow : public QWidget {
  Q_OBJECT

 public:
  explicit IntroWindow(QWidget* parent = nullptr);

 Q_SIGNALS:
  void finished();

 public Q_SLOTS:
  void next(int step = 1);
  void prev();
};

}  // namespace vorn
