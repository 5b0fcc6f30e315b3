// Test entry of the interface's tests: one QApplication for every test, on
// the offscreen platform unless the environment names another, and a
// message handler that fails the running test on any Qt warning about a
// connection.
#include <cstdlib>

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace {

QtMessageHandler previous_handler = nullptr;

bool is_connection_warning(const QString& message) {
  return message.contains(QLatin1String("QObject::connect")) ||
         message.contains(QLatin1String("QObject::disconnect")) ||
         message.contains(QLatin1String("No such signal")) ||
         message.contains(QLatin1String("No such slot"));
}

void fail_on_connection_warnings(QtMsgType type, const QMessageLogContext& context,
                                 const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg && is_connection_warning(message)) {
    ADD_FAILURE() << "Qt warned about a connection: " << message.toStdString();
  }
  if (previous_handler != nullptr) previous_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  previous_handler = qInstallMessageHandler(fail_on_connection_warnings);
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
