// The meta-object helpers.
#include "vorn-gui-qt/toolkit/meta/meta_object.hh"

#include <memory>
#include <stdexcept>

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "vimo/core/assert.hh"

namespace {

// Swallows Qt's own warning while a test provokes it on purpose.
class QuietQt {
 public:
  QuietQt()
      : previous_(
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {})) {}
  ~QuietQt() { qInstallMessageHandler(previous_); }

 private:
  QtMessageHandler previous_;
};

TEST(MetaObject, CheckedRaisesForAConnectionThatWasNotMade) {
  QTimer timer;
  QObject receiver;
  EXPECT_NO_THROW(
      vorn::checked(QObject::connect(&timer, SIGNAL(timeout()), &receiver, SLOT(deleteLater()))));
  QuietQt quiet;
  EXPECT_THROW(
      vorn::checked(QObject::connect(&timer, SIGNAL(timeout(int)), &receiver, SLOT(deleteLater()))),
      vimo::AssertError);
}

TEST(MetaObject, GuardedDropsWhatTheBodyRaises) {
  int ran = 0;
  EXPECT_TRUE(vorn::guarded("plain", [&] { ++ran; }));
  EXPECT_FALSE(vorn::guarded("throws", [&] {
    ++ran;
    throw std::runtime_error("slot failed");
  }));
  EXPECT_FALSE(vorn::guarded("throws anything", [] { throw 5; }));
  EXPECT_EQ(ran, 2);
}

TEST(MetaObject, OwnThreadIsCheckedAgainstTheObjectsThread) {
  QObject here;
  EXPECT_NO_THROW(vorn::assert_own_thread(&here));
  bool raised_elsewhere = false;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    try {
      vorn::assert_own_thread(&here);
    } catch (const vimo::AssertError&) {
      raised_elsewhere = true;
    }
  }));
  worker->start();
  worker->wait();
  EXPECT_TRUE(raised_elsewhere);
}

}  // namespace
