#pragma once
// intro/: the introduction window shown at the first start, and its texts.
//
// The introduction shown at the first start.

#include <vector>

#include <QLabel>
#include <QMainWindow>
#include <QMovie>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace vorn {

/// IntroWindow is the first window a new user sees: six fixed pages that
/// present what the client does (a page of four features, then five pages
/// that each play an animation beside an explanation). Two buttons or the
/// Left and Right keys page through it, wrapping around; a row of dots
/// shows the position. The forward button on the last page, or closing
/// the window, finishes the tour: the window hides, emits `finished` once
/// and deletes itself. The window reads and writes no settings; the opener
/// shows it.
class IntroWindow : public QMainWindow {
  Q_OBJECT

 public:
  /// The position indicator: one dot per page, the current one dark.
  class PageDots : public QWidget {
   public:
    static constexpr int diameter = 10;
    static constexpr int gap = 7;
    static const QColor current_color;
    static const QColor other_color;

    explicit PageDots(unsigned count, QWidget* parent = nullptr);
    void set_count(unsigned count);
    unsigned count() const { return dots; }
    /// The current page; -1 (as unsigned) before the first is shown.
    unsigned current() const { return at; }
    void set_current(unsigned current);

   protected:
    void paintEvent(QPaintEvent* event) override;

   private:
    unsigned dots;
    unsigned at = static_cast<unsigned>(-1);
  };

  /// The first page: the header picture and four features in two rows.
  class FeaturesPage : public QWidget {
   public:
    explicit FeaturesPage(QWidget* parent = nullptr);
  };

  /// A page that plays an animation beside its explanation, under a title
  /// with a rule. The animation starts from its first frame whenever the
  /// page shows, and rests while it is hidden.
  class AnimationPage : public QWidget {
   public:
    AnimationPage(const QString& title, const QString& movie_file, const QString& description,
                  QWidget* parent = nullptr);
    QMovie* animation() const { return movie; }
    QLabel* title_label() const { return title; }

   protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

   private:
    QLabel* title;
    QMovie* movie;
  };

  static constexpr int window_width = 960;
  static constexpr int window_height = 720;
  static constexpr int window_margin = 35;
  static constexpr int button_row_spacing = 20;

  explicit IntroWindow(QWidget* parent = nullptr);

  int page_count() const { return static_cast<int>(pages.size()); }
  QWidget* page(int index) const { return pages.at(static_cast<std::size_t>(index)); }
  /// The page shown; -1 before the first.
  int current_page() const { return static_cast<int>(dots->current()); }
  QPushButton* back_button() const { return prev_button; }
  QPushButton* forward_button() const { return next_button; }
  PageDots* page_dots() const { return dots; }

 Q_SIGNALS:
  /// The tour is over (forward button on the last page, or the window was
  /// closed); emitted once.
  void finished();

 public Q_SLOTS:
  /// Moves `step` pages forward, wrapping around; 0 counts as 1.
  void next(int step = 1);
  /// One page back, wrapping around.
  void prev();
  /// Hides the window, emits `finished` and deletes the window.
  void finish();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void add_page(QWidget* page);

  std::vector<QWidget*> pages;
  QPushButton* prev_button;
  PageDots* dots;
  QPushButton* next_button;
  bool done = false;
};

}  // namespace vorn
