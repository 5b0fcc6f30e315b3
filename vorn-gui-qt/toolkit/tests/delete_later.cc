// Deferred deletion of Qt objects that are still in use.
#include "vorn-gui-qt/toolkit/meta/delete_later.hh"

#include <memory>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

void run_deferred_deletions() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(DeleteLater, AReplyStopsReportingAtOnceAndGoesLater) {
  QNetworkAccessManager manager;
  QPointer<QNetworkReply> reply =
      manager.get(QNetworkRequest(QUrl(QStringLiteral("data:text/plain,hello"))));
  int reports = 0;
  QObject::connect(reply, &QNetworkReply::downloadProgress, [&](qint64, qint64) { ++reports; });
  Q_EMIT reply->downloadProgress(1, 5);
  ASSERT_EQ(reports, 1);
  vorn::delete_later(reply.data());
  Q_EMIT reply->downloadProgress(2, 5);
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(reply.isNull());
  run_deferred_deletions();
  EXPECT_TRUE(reply.isNull());
}

TEST(DeleteLater, AReplyReleasedInsideItsOwnSignalOutlivesTheSignal) {
  QNetworkAccessManager manager;
  QPointer<QNetworkReply> reply =
      manager.get(QNetworkRequest(QUrl(QStringLiteral("data:text/plain,hello"))));
  QEventLoop loop;
  bool alive_after_release = false;
  QObject::connect(reply, &QNetworkReply::finished, [&] {
    vorn::delete_later(reply.data());
    alive_after_release = !reply.isNull() && reply->readAll() == "hello";
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
  });
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_TRUE(alive_after_release);
  run_deferred_deletions();
  EXPECT_TRUE(reply.isNull());
}

TEST(DeleteLater, TheDeleterOfSharedRowsDefersTheirDeletion) {
  QPointer<QObject> watched;
  {
    std::shared_ptr<QObject> row(new QObject, vorn::LaterDeleter());
    watched = row.get();
  }
  EXPECT_FALSE(watched.isNull());
  run_deferred_deletions();
  EXPECT_TRUE(watched.isNull());
}

}  // namespace
