// A small window of the desktop table that a row drags files from, the way
// a person drags them out of a file manager: a press on it and a move start a
// drag of the files named on the command line (as file addresses). When the
// drag ends it prints what the target did with it ("dropped copy", "dropped
// move", "dropped link" or "dropped nothing") and waits for the next one.
//
//     tolvane-drop-source TITLE PATH...
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

namespace {

class DropSource : public QLabel {
 public:
  explicit DropSource(const QList<QUrl>& files)
      : QLabel(QStringLiteral("%1 to drag").arg(files.size())), files(files) {
    setAlignment(Qt::AlignCenter);
    setFixedSize(180, 90);
    setAccessibleName(text());
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) pressed_at = event->position().toPoint();
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton)) return;
    if ((event->position().toPoint() - pressed_at).manhattanLength() <
        QApplication::startDragDistance())
      return;
    auto* data = new QMimeData;
    data->setUrls(files);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction done =
        drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    std::printf("dropped %s\n", done == Qt::CopyAction   ? "copy"
                                : done == Qt::MoveAction ? "move"
                                : done == Qt::LinkAction ? "link"
                                                         : "nothing");
    std::fflush(stdout);
  }

 private:
  QList<QUrl> files;
  QPoint pressed_at;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 3) {
    std::fprintf(stderr, "usage: tolvane-drop-source TITLE PATH...\n");
    return 2;
  }
  QList<QUrl> files;
  for (const QString& path : arguments.mid(2)) files.append(QUrl::fromLocalFile(path));
  DropSource window(files);
  window.setWindowTitle(arguments[1]);
  // It comes up the way a file manager's window stands open already: without
  // taking the focus from the window in use (an open tray panel hides when
  // another window becomes active).
  window.setAttribute(Qt::WA_ShowWithoutActivating);
  window.show();
  std::printf("shown\n");
  std::fflush(stdout);
  return application.exec();
}
