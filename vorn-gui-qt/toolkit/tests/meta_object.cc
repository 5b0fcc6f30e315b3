// The meta-object helpers.
#include "vorn-gui-qt/toolkit/meta/meta_object.hh"

#include <memory>
#include <stdexcept>

#include <QList>
#include <QThread>
#include <QTimer>
#include <QWidget>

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

// A window whose parts are connected to its own members, the way the
// interface's windows are: a part's slot, a part's functor, and one part
// to another.
class Window : public QWidget {
 public:
  Window(int* reached, int* between)
      : reached(reached),
        other(new QObject(this)),
        inner(new QWidget(this)),
        deep(new QWidget(inner)) {
    connect(inner, &QObject::destroyed, this, &Window::note);
    connect(deep, &QObject::destroyed, this, [this] { ++*this->reached; });
    connect(other, &QObject::destroyed, inner, [between] { ++*between; });
  }
  ~Window() override { vorn::cut_inner_connections(this); }
  void note() { ++*reached; }

  int* reached;
  QObject* other;
  QWidget* inner;
  QWidget* deep;
};

TEST(MetaObject, CutInnerConnectionsKeepsThePartsOffTheHalfDestroyedOwner) {
  int reached = 0;
  int between = 0;
  { Window window(&reached, &between); }
  EXPECT_EQ(0, reached) << "no part reached the owner's members from its base destructor";
  EXPECT_EQ(1, between) << "the parts' connections among themselves stay";
  vorn::cut_inner_connections(nullptr);
}

TEST(MetaObject, QtsOwnChecksAreOnInTheInterface) {
  // The interface is built with Qt's inline checks: a list read out of
  // its bounds ends the program instead of reading past the list.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        QList<int> empty;
        static_cast<void>(empty.at(0));
      },
      "");
}

}  // namespace
