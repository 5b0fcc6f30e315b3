// Test entry of the interface's tests: one QApplication for every test, on
// the offscreen platform unless the environment names another, a message
// handler that fails the running test on any Qt warning about a
// connection, and private configuration, data and runtime folders, so no
// test reads or writes the user's own.
#include <cstdlib>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QtMessageHandler previous_handler = nullptr;

// Qt's own connection that its tray icon makes on platforms without an X11
// tray (the offscreen one): not ours to mend.
bool is_qt_own(const QString& message) {
  return message.contains(QLatin1String("QPlatformNativeInterface::systemTrayWindowChanged"));
}

bool is_connection_warning(const QString& message) {
  if (is_qt_own(message)) return false;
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
  QTemporaryDir folders(QDir::tempPath() + QStringLiteral("/vorn-tests-XXXXXX"));
  if (!folders.isValid()) return 2;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    const QString path = folders.filePath(QString::fromLatin1(name));
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(name, QFile::encodeName(path));
  }
  previous_handler = qInstallMessageHandler(fail_on_connection_warnings);
  // As the program does, for the web sign-in's browser engine.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
