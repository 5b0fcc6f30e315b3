// The peer of the client's start-up benchmark: the least Qt 6 widgets
// program that shows a window (a QApplication and one labelled window).
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QLabel window(QStringLiteral("minimal"));
  window.setWindowTitle(QStringLiteral("minimal"));
  window.resize(410, 400);
  window.show();
  return application.exec();
}
