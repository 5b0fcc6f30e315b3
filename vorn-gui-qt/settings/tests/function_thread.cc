/*
 * These tests run small jobs through FunctionThread::launch and watch three things: the status
 * that job_finished carries, the thread on which it arrives, and when the worker goes. The report
 * and the worker's deletion need the interface thread's event loop, so the tests wait with calls
 * that run it. Jobs capture locals by reference, which holds only because each such test sees the
 * job end before it returns.
 */
#include "vorn-gui-qt/settings/function_thread.hh"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "engine/facade/status.hh"

namespace {

using vorn::FunctionThread;

TEST(FunctionThread, RunsItsJobOffThisThreadAndDeletesItself) {
  QObject owner;
  std::atomic<bool> elsewhere{false};
  const auto interface_thread = std::this_thread::get_id();
  // The QPointer turns null when the worker deletes itself, which is how the test learns of its
  // end without touching a dead object.
  QPointer<FunctionThread> worker = FunctionThread::launch(&owner, [&] {
    elsewhere = std::this_thread::get_id() != interface_thread;
    return 1;
  });
  int reported = 0;
  QObject receiver;
  QObject::connect(worker, &FunctionThread::job_finished, &receiver, [&](int status) {
    EXPECT_EQ(QThread::currentThread(), receiver.thread());
    reported = status;
  });
  // The status is read only after the worker has gone, so the report has to come before the
  // deletion.
  EXPECT_TRUE(QTest::qWaitFor([&] { return worker.isNull(); }, 10000));
  EXPECT_TRUE(elsewhere);
  EXPECT_EQ(1, reported);
}

TEST(FunctionThread, ReportsAThrowingJobAsFailed) {
  QObject owner;
  // An exception that left the thread's run function would end the whole program, so the job's
  // throw has to be caught and turned into a status.
  QPointer<FunctionThread> worker =
      FunctionThread::launch(&owner, []() -> int { throw std::runtime_error("the job broke"); });
  QSignalSpy finished(worker.data(), &FunctionThread::job_finished);
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_EQ(engine::api::status::failed, finished.at(0).at(0).toInt());
}

// A job that ended before the caller connected (the interface thread was
// slow to come back from `launch`) is still reported to it.
TEST(FunctionThread, AJobThatEndedBeforeTheConnectionIsStillReported) {
  QObject owner;
  QPointer<FunctionThread> worker = FunctionThread::launch(&owner, [] { return 7; });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // This loop yields without running events, so the worker can finish but cannot be deleted before
  // the spy connects.
  while (!worker->isFinished() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_TRUE(worker->isFinished());
  QSignalSpy finished(worker.data(), &FunctionThread::job_finished);
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_EQ(7, finished.at(0).at(0).toInt());
  EXPECT_TRUE(QTest::qWaitFor([&] { return worker.isNull(); }, 10000));
}

// The owner going while the job runs waits for the job: the thread is never
// destroyed under it.
TEST(FunctionThread, OwnerGoingWaitsForTheRunningJob) {
  auto owner = std::make_unique<QObject>();
  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};
  FunctionThread::launch(owner.get(), [&] {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ended = true;
    return 1;
  });
  while (!started) std::this_thread::yield();
  // Deleting the owner has to block for the rest of the 300 ms; otherwise `ended` would still be
  // false on the next line.
  owner.reset();
  EXPECT_TRUE(ended);
}

// A receiver that went before the job ended misses the report, and nothing
// reaches the dead object.
TEST(FunctionThread, ReceiverGoneBeforeTheEndMissesTheReport) {
  QObject owner;
  std::atomic<bool> release{false};
  QPointer<FunctionThread> worker = FunctionThread::launch(&owner, [&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1;
  });
  bool reached = false;
  {
    QObject receiver;
    QObject::connect(worker, &FunctionThread::job_finished, &receiver,
                     [&](int) { reached = true; });
  }
  // The job is let go only after the receiver's scope has closed, which fixes the order without
  // relying on timing.
  release = true;
  EXPECT_TRUE(QTest::qWaitFor([&] { return worker.isNull(); }, 10000));
  EXPECT_FALSE(reached);
}

}  // namespace
