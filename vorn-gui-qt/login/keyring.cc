#include "vorn-gui-qt/login/keyring.hh"

#include <memory>

#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/login/limits.hh"
#include "vorn-gui-qt/login/texts.hh"
#include "vorn-gui-qt/toolkit/meta/meta_object.hh"

VIMO_LOG_COMPONENT("vorn.keyring");

namespace vorn {
namespace keyring {

namespace {

const char* verb(const QKeychain::Job* job) {
  if (qobject_cast<const QKeychain::ReadPasswordJob*>(job) != nullptr) return "reading";
  if (qobject_cast<const QKeychain::WritePasswordJob*>(job) != nullptr) return "writing";
  return "removing";
}

// One request: the job, the caller's callback and the time limit. Whichever
// of the job's end and the limit comes first answers; the other finds the
// request answered. The job deletes itself once finished.
struct Request {
  QPointer<QObject> context;
  Callback done;
  bool answered = false;

  void answer(const Answer& result) {
    if (answered) return;
    answered = true;
    if (context.isNull() || !done) return;
    guarded("keyring answer", [&] { done(result); });
  }
};

Answer answer_of(QKeychain::Job* job) {
  Answer result;
  switch (job->error()) {
    case QKeychain::NoError:
      result.outcome = Outcome::done;
      if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(job))
        result.value = reader->textData();
      return result;
    case QKeychain::EntryNotFound:
      result.outcome = Outcome::missing;
      return result;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
      break;
  }
  result.outcome = Outcome::unavailable;
  result.detail = job->errorString();
  VIMO_WARNING("the keyring refused %s %s: %s", verb(job), job->key().toStdString(),
               result.detail.toStdString());
  return result;
}

// `limited`: whether the answer may be given up on after the keyring's
// wait. A write is not: the keyring may be asking the person (to make or
// unlock a keyring) and waits for them, however long they take; a keyring
// that is not there at all still answers, through the session bus.
void run(QKeychain::Job* job, const QString& entry, QObject* context, Callback done,
         bool limited = true) {
  auto request = std::make_shared<Request>();
  request->context = context;
  request->done = std::move(done);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(entry);
  VIMO_LOG(2, "%s %s", verb(job), entry.toStdString());
  QObject::connect(job, &QKeychain::Job::finished, job,
                   [request](QKeychain::Job* finished) { request->answer(answer_of(finished)); });
  if (limited)
    QTimer::singleShot(login_limits::keyring_wait_ms, job, [request, entry] {
      if (request->answered) return;
      VIMO_WARNING("the keyring did not answer about %s in time", entry.toStdString());
      Answer late;
      late.detail = QStringLiteral("no answer in time");
      request->answer(late);
    });
  job->start();
}

QString service() { return QString::fromLatin1(keyring_names::service); }

}  // namespace

QString account_entry(const QString& email) {
  return QString::fromLatin1(keyring_names::account_prefix) + email;
}

QString proxy_entry() { return QString::fromLatin1(keyring_names::proxy); }

void read(const QString& entry, QObject* context, Callback done) {
  run(new QKeychain::ReadPasswordJob(service()), entry, context, std::move(done));
}

void write(const QString& entry, const QString& value, QObject* context, Callback done) {
  auto* job = new QKeychain::WritePasswordJob(service());
  job->setTextData(value);
  run(job, entry, context, std::move(done), false);
}

void remove(const QString& entry, QObject* context, Callback done) {
  run(new QKeychain::DeletePasswordJob(service()), entry, context, std::move(done));
}

}  // namespace keyring
}  // namespace vorn
