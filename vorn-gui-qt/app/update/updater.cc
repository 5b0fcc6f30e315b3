/*
 * Carries an update from the manifest to a running installer as a chain of steps, where the end of
 * one step starts the next. Requests go out through send, are held one at a time in reply_, and
 * end in on_finished, which uses stage_ to pass the answer on: manifest, then signature, then
 * package. Work that reads a whole package goes through on_pool with copies of the values it
 * needs, and its result comes back to the updater's thread. A check that fails emits error, then
 * sets the timer, then emits checked, in that order, because checked clears the mark that error
 * handling reads.
 */
#include "vorn-gui-qt/app/update/updater.hh"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include <QFile>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "engine/facade/api.hh"
#include "vimo/core/environment.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"
#include "vorn-gui-qt/app/limits.hh"
#include "vorn-gui-qt/app/storage/private_folder.hh"
#include "vorn-gui-qt/app/texts.hh"
#include "vorn-gui-qt/app/update/status_dialog.hh"
#include "vorn-gui-qt/toolkit/meta/delete_later.hh"
#include "vorn-gui-qt/toolkit/meta/meta_object.hh"
#include "vorn-gui-qt/toolkit/text/plain_text.hh"
#include "vorn-gui-qt/toolkit/windows/message_popup.hh"
#include "vorn-gui-qt/toolkit/windows/notification_stack.hh"

VIMO_LOG_COMPONENT("vorn.Updater");

namespace vorn {

namespace {

// The texts are marked in the updater's own context (texts.hh).
QString tr_text(const char* source) { return Updater::tr(source); }

QString version_text(const vimo::Version& version) {
  return QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.third);
}

// The period in milliseconds, from the environment when it holds a whole number from 1 to 86400000
// (a day), which also fits an int.
int check_interval() {
  const std::string text =
      vimo::os::getenv(texts::env_update_interval, std::to_string(limits::update_check_ms));
  try {
    std::size_t used = 0;
    const long value = std::stol(text, &used, 10);
    // stol stops at the first character that is no digit, so the length it used must be the whole
    // text: "5000ms" gives 5000 with 4 of 6 characters used and is refused. An empty text or a
    // number too big for a long throws and ends at the same warning.
    if (used == text.size() && value > 0 && value <= 24L * 3600 * 1000)
      return static_cast<int>(value);
  } catch (const std::exception&) {
  }
  VIMO_WARNING("the update period \"%s\" is no period: checking every hour", text);
  return limits::update_check_ms;
}

// What the pool's keeping of a downloaded package gave.
enum class Kept { kept, not_written, refused, not_stored };

struct KeptPackage {
  Kept outcome = Kept::not_written;
  QString detail;
};

// Syncs the downloaded package at `partial`, checks it against the offer,
// then keeps it under `package` with its signature beside it. On the pool:
// it reads the whole file.
KeptPackage keep_package(const QString& partial, const QString& package,
                         const QString& signature_path, const QString& sha256,
                         const QByteArray& signature) {
  KeptPackage result;
  update::Refusal verdict = update::Refusal::unreadable;
  try {
    update::Descriptor fd = update::open_package(partial);
    // The bytes are on the disk before the package gets its final name, so a crash after the
    // rename does not leave that name on a half-stored file. A failed sync returns the default
    // outcome, not_written.
    if (::fsync(fd.get()) != 0) return result;
    verdict = update::verify(fd.get(), sha256, signature, &result.detail);
  } catch (const update::UpdateError& failure) {
    result.detail = QString::fromStdString(failure.what());
  }
  // A package that open_package rejects lands here too: the verdict starts as unreadable, so an
  // exception counts as a refusal and its text becomes the detail.
  if (verdict != update::Refusal::none) {
    result.outcome = Kept::refused;
    return result;
  }
  // QSaveFile writes to a temporary file and puts it in place at commit, so a signature cut short
  // never stands under the final name.
  QSaveFile saved(signature_path);
  // The steps stop at the first that fails. The rename comes first, so not_stored can mean that
  // the package already has its final name without a signature beside it; package_kept removes
  // both for that outcome.
  const bool stored = ::rename(QFile::encodeName(partial).constData(),
                               QFile::encodeName(package).constData()) == 0 &&
                      saved.open(QIODevice::WriteOnly) &&
                      saved.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
                      saved.write(signature) == signature.size() && saved.commit();
  result.outcome = stored ? Kept::kept : Kept::not_stored;
  return result;
}

// The signature kept beside the package at `package`, when it verifies the
// package as the offer's; empty otherwise. On the pool.
QByteArray stored_signature(const QString& package, const QString& signature_path,
                            const QString& sha256) {
  QFile signature(signature_path);
  if (!QFile::exists(package) || !signature.open(QIODevice::ReadOnly)) return QByteArray();
  // One byte more than the limit is asked for, so that a file that is too long shows itself by its
  // size instead of being cut to a length that passes.
  const QByteArray stored = signature.read(limits::update_signature_bytes_max + 1);
  if (stored.isEmpty() || stored.size() > limits::update_signature_bytes_max) return QByteArray();
  try {
    update::Descriptor fd = update::open_package(package);
    // The digest is the current offer's, so a package kept from an older offer fails here even
    // though its own signature still fits it.
    if (update::verify(fd.get(), sha256, stored) != update::Refusal::none) return QByteArray();
  } catch (const update::UpdateError& failure) {
    VIMO_WARNING("the kept package: %s", failure.what());
    return QByteArray();
  }
  return stored;
}

// How the pool's start of a kept package ended.
struct Start {
  // True when the check turned the package down. Other trouble, such as a missing signature or a
  // failed start, goes into `failure`, and started() treats the two differently: a refused package
  // is deleted, one that failed to start is kept.
  bool refused = false;
  QString failure;  // empty when it started
  QString detail;
};

// Checks the kept package again, in a sealed copy, and starts that copy.
// On the pool.
Start start_package(const QString& package, const QString& signature_path, const QString& sha256) {
  Start result;
  try {
    QFile signature(signature_path);
    if (!signature.open(QIODevice::ReadOnly)) throw update::UpdateError("its signature is gone");
    const QByteArray stored = signature.read(limits::update_signature_bytes_max + 1);
    update::Descriptor file = update::open_package(package);
    // The copy is made before the check, and the same copy is checked and started. Checking the
    // file and then copying or starting it would leave time for its content to change in between.
    update::Descriptor sealed = update::sealed_copy(file.get());
    if (update::verify(sealed.get(), sha256, stored, &result.detail) != update::Refusal::none) {
      result.refused = true;
      return result;
    }
    update::start_program(sealed.get(), texts::package_program_name, texts::package_argument);
  } catch (const update::UpdateError& failure) {
    result.failure = QString::fromStdString(failure.what());
  }
  return result;
}

// Runs `work` (which owns what it uses) on the pool; `then` gets its result
// on `owner`'s thread, unless `owner` went first. The watcher, `owner`'s
// child while the work runs.
template <class T, class Work, class Then>
QObject* on_pool(QObject* owner, Work work, Then then) {
  // The updater's callers keep the returned watcher in a QPointer, which turns null when the
  // watcher is deleted. That makes work_ the mark of work under way with no flag to reset.
  auto* watcher = new QFutureWatcher<T>(owner);
  QObject::connect(watcher, &QFutureWatcher<T>::finished, owner, [watcher, then] {
    // The deletion waits for the event loop, so work_ is still set while `then` runs. A check()
    // called from there is dropped as busy; download() can go on because send does not ask busy().
    watcher->deleteLater();
    // Work that ended by an exception leaves no result to read, and `then` is not called.
    if (watcher->future().resultCount() > 0) then(watcher->result());
  });
  // The watcher is connected before it gets the future, so that work that ends quickly cannot
  // finish unheard.
  watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::move(work)));
  return watcher;
}

}  // namespace

Updater::Updater(const QString& directory, const QUrl& manifest, QObject* parent)
    : QObject(parent),
      address_(manifest),
      directory_(directory),
      network_(new QNetworkAccessManager(this)) {
  VIMO_LOG(2, "%s: made for %s", *this, address_.toString().toStdString());
  // Qt calls slots in the order they were connected. These come before any that a caller can add,
  // so whoever hears installer_ready already finds ready() true.
  connect(this, &Updater::error, this, &Updater::on_error);
  connect(this, &Updater::installer_ready, this, &Updater::mark_ready);
  connect(network_, &QNetworkAccessManager::finished, this, &Updater::on_finished);
  connect(this, &Updater::installing, this, &Updater::hide_dialog);
  // What the person asked for ends with the check it started.
  connect(this, &Updater::checked, this, [this] { asked_ = false; });
}

Updater::~Updater() {
  VIMO_LOG(2, "%s: going", *this);
  // An aborted reply reports at once: nothing of this updater hears it.
  QObject::disconnect(network_, nullptr, this, nullptr);
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
    delete_later(reply_.data());
    reply_ = nullptr;
  }
  // Closes a package that was still arriving. Its partial file may stay on the disk; the next
  // open_partial unlinks it.
  partial_.reset();
  dismiss_dialog();
  delete dialog_;
}

StatusDialog* Updater::dialog() {
  if (dialog_ != nullptr) return dialog_;
  dialog_ = new StatusDialog(this);
  connect(dialog_, &StatusDialog::close_confirmed, this, &Updater::cancel);
  connect(dialog_, &StatusDialog::resized, this, &Updater::dialog_resized);
  connect(this, &Updater::progress, dialog_, &StatusDialog::set_progress);
  return dialog_;
}

void Updater::dismiss_dialog() {
  if (dialog_ != nullptr) dialog_->dismiss();
}

void Updater::print(std::ostream& out) const { out << "Updater"; }

QString Updater::folder() const {
  return directory_.filePath(QString::fromLatin1(texts::update_folder));
}

QString Updater::package_path() const {
  return QDir(folder()).filePath(QString::fromLatin1(texts::package_file));
}

QString Updater::signature_path() const {
  return QDir(folder()).filePath(QString::fromLatin1(texts::signature_file));
}

QNetworkRequest Updater::request(const QUrl& address) const {
  QNetworkRequest request(address);
  const vimo::Version own = engine::api::own_version();
  request.setRawHeader("User-Agent", QString::fromLatin1(texts::update_user_agent)
                                         .arg(own.major)
                                         .arg(own.minor)
                                         .arg(own.third)
                                         .toLatin1());
  // Never from https to http, and never long without a byte.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(limits::update_transfer_idle_ms);
  const std::string authorities = vimo::os::getenv(texts::env_update_ca_file, "");
  if (!authorities.empty()) {
    // The named authorities are added to the default ones, not put in their place, and only for
    // this request.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(QFile::decodeName(authorities.c_str())));
    request.setSslConfiguration(tls);
  }
  return request;
}

// Starts one request and resets what belongs to the one before. The stage decides which slot takes
// the data, which ceiling holds and where on_finished sends the answer.
void Updater::send(const QUrl& address, Stage stage) {
  // Tested for each of the three addresses, since those of the signature and the package come from
  // the offer. A refusal here ends the whole check and touches no reply.
  if (!update::is_https(address)) {
    Q_EMIT error(
        tr_text(stage == Stage::manifest ? texts::update_check_failed
                                         : texts::update_download_failed),
        tr_text(texts::update_not_https).arg(plain_text::inline_text(address.toDisplayString())));
    stage_ = Stage::idle;
    schedule();
    Q_EMIT checked();
    return;
  }
  delete_later(reply_.data());
  stage_ = stage;
  body_.clear();
  problem_ = Problem::none;
  reply_ = network_->get(request(address));
  if (stage != Stage::package) {
    connect(reply_.data(), &QNetworkReply::readyRead, this, &Updater::on_small_data);
  } else {
    connect(reply_.data(), &QNetworkReply::readyRead, this, &Updater::on_package_data);
    connect(reply_.data(), &QNetworkReply::downloadProgress, this, &Updater::progress);
  }
}

void Updater::check() {
  // A timer tick or a second request while the chain runs is dropped, not queued.
  if (busy()) {
    VIMO_LOG(2, "%s: a request is under way: no second check", *this);
    return;
  }
  VIMO_LOG(2, "%s: checking %s", *this, address_.toString().toStdString());
  send(address_, Stage::manifest);
}

void Updater::download() {
  VIMO_LOG(2, "%s: downloading %s", *this, version_text(offer_.version).toStdString());
  Q_EMIT download_started(false, version_text(offer_.version));
  dialog()->show_busy();
  dialog()->show_message(tr_text(texts::update_downloading).arg(version_text(offer_.version)));
  // The signature is fetched before the package: it is small, and an empty one ends the download
  // before any of the package is asked for.
  send(offer_.signature, Stage::signature);
}

void Updater::on_finished(QNetworkReply* reply) {
  guarded("Updater::on_finished", [&] {
    if (reply != reply_.data()) {
      VIMO_LOG(3, "%s: an earlier request's end", *this);
      delete_later(reply);
      return;
    }
    // The reply is done with here; a next request (started below) is the
    // one held from now on.
    const Stage stage = stage_;
    // Cleared before the answer is handled, because a handler may call send, which fills both
    // again: save_signature starts the package's request from inside this function. Clearing them
    // afterwards would lose that new request.
    stage_ = Stage::idle;
    reply_ = nullptr;
    // Releases the reply on every way out below, while the handlers can still read from it.
    vimo::SafeFinally release([reply] { delete_later(reply); });
    VIMO_LOG(4, "%s: status %s", *this,
             reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    // Comes before the error test: an aborted reply also reports an error, and a download that the
    // person stopped would be shown as a failed one.
    if (canceled_) {
      VIMO_LOG(2, "%s: canceled", *this);
      canceled_ = false;
      if (stage == Stage::package) remove_files();
      hide_dialog();
      schedule();
      Q_EMIT checked();
      return;
    }
    if (stage == Stage::package && problem_ != Problem::none) {
      const Problem problem = problem_;
      problem_ = Problem::none;
      remove_files();
      if (problem == Problem::too_large) {
        refuse(tr_text(texts::update_refused_title), tr_text(texts::update_too_large));
      } else {
        // Only not_written is left here. read_package emitted its error when the write failed, so
        // just the end of the check remains.
        schedule();
        Q_EMIT checked();
      }
      return;
    }
    if (stage != Stage::package && problem_ == Problem::too_large) {
      problem_ = Problem::none;
      body_.clear();
      refuse_too_large(stage);
      return;
    }
    if (reply->error() != QNetworkReply::NoError) {
      if (stage == Stage::package) remove_files();
      Q_EMIT error(
          tr_text(stage == Stage::manifest ? texts::update_check_failed
                                           : texts::update_download_failed),
          tr_text(texts::update_unreachable).arg(plain_text::inline_text(reply->errorString())));
      schedule();
      Q_EMIT checked();
      return;
    }
    switch (stage) {
      case Stage::manifest:
      case Stage::signature: {
        // The bytes not yet taken: the last piece comes with the end.
        reply_ = reply;
        // on_small_data works on reply_ and stage_, which were cleared above. They are put back
        // for this one call and cleared again before a handler can start the next request.
        stage_ = stage;
        on_small_data();
        reply_ = nullptr;
        stage_ = Stage::idle;
        const QByteArray body = std::move(body_);
        body_.clear();
        if (problem_ == Problem::too_large) {
          problem_ = Problem::none;
          refuse_too_large(stage);
        } else if (stage == Stage::manifest) {
          // reply->url() is the address that answered, which after a redirect differs from
          // address_.
          read_manifest(body, reply->url());
        } else {
          save_signature(body);
        }
        return;
      }
      case Stage::package:
        read_package(reply);
        finish_package();
        return;
      case Stage::idle:
        return;
    }
  });
}

qint64 Updater::body_ceiling() const {
  return stage_ == Stage::manifest ? limits::manifest_bytes_max
                                   : limits::update_signature_bytes_max;
}

void Updater::on_small_data() {
  QNetworkReply* reply = reply_.data();
  if (reply == nullptr || problem_ != Problem::none ||
      (stage_ != Stage::manifest && stage_ != Stage::signature))
    return;
  const qint64 ceiling = body_ceiling();
  // Never takes more than one byte past the ceiling. With a ceiling of 100 and 90 bytes held, at
  // most 11 are read, and a total of 101 proves the answer too long without holding the rest. The
  // count stays above zero, since a body past the ceiling sets problem_ and ends the reading.
  body_ += reply->read(ceiling + 1 - body_.size());
  if (body_.size() > ceiling) {
    VIMO_WARNING("%s: the %s passed %s bytes: stopped", *this,
                 stage_ == Stage::manifest ? "manifest" : "signature", ceiling);
    // Set before the abort, which can run on_finished before it returns; that function must find
    // the reason already there.
    problem_ = Problem::too_large;
    body_.clear();
    reply->abort();
  }
}

// The two cases differ in how loud they are: a manifest that is too large is an ordinary failed
// check, shown only when the person asked, while a signature goes through refuse, which always
// shows the dialog.
void Updater::refuse_too_large(Stage stage) {
  if (stage == Stage::manifest) {
    Q_EMIT error(tr_text(texts::update_check_failed),
                 tr_text(texts::update_bad_manifest)
                     .arg(QString::fromLatin1(texts::update_manifest_too_large)));
    schedule();
    Q_EMIT checked();
    return;
  }
  refuse(tr_text(texts::update_refused_title),
         tr_text(texts::update_refused).arg(QStringLiteral("its signature is malformed")));
}

void Updater::read_manifest(const QByteArray& document, const QUrl& address) {
  try {
    // When the manifest cannot be read, this throws before the assignment and the former offer
    // stays.
    offer_ = update::read_manifest(document, address);
  } catch (const update::UpdateError& refusal) {
    Q_EMIT error(tr_text(texts::update_check_failed),
                 tr_text(texts::update_bad_manifest)
                     .arg(plain_text::inline_text(QString::fromStdString(refusal.what()))));
    schedule();
    Q_EMIT checked();
    return;
  }
  const vimo::Version own = engine::api::own_version();
  // An equal version counts as current: a client at 1.4.0 that is offered 1.4.0 stops here.
  if (!(offer_.version > own)) {
    VIMO_LOG(1, "%s: %s is current (offered %s)", *this, version_text(own).toStdString(),
             version_text(offer_.version).toStdString());
    dialog()->show_finished(true);
    dialog()->show_message(tr_text(texts::update_up_to_date));
    Q_EMIT up_to_date();
    schedule();
    Q_EMIT checked();
    return;
  }
  VIMO_LOG(1, "%s: version %s is offered", *this, version_text(offer_.version).toStdString());
  // The notes are escaped before their newlines become line breaks. In the other order the breaks
  // would be escaped as well and show as text.
  dialog()->set_value(plain_text::block_text(offer_.notes)
                          .toHtmlEscaped()
                          .replace(QLatin1Char('\n'), QLatin1String("<br>")));
  check_stored_package();
}

void Updater::save_signature(const QByteArray& signature) {
  signature_ = signature;
  if (signature_.isEmpty()) {
    refuse(tr_text(texts::update_refused_title),
           tr_text(texts::update_refused).arg(QStringLiteral("its signature is malformed")));
    return;
  }
  // open_partial has already told of its failure and ended the check.
  if (!open_partial()) return;
  counter_ = 0;
  send(offer_.package, Stage::package);
}

bool Updater::open_partial() {
  QString reason;
  if (!ensure_private_folder(folder(), &reason)) {
    Q_EMIT error(tr_text(texts::update_download_failed),
                 tr_text(texts::update_not_kept).arg(reason));
    schedule();
    Q_EMIT checked();
    return false;
  }
  const QString path = package_path() + QString::fromLatin1(texts::partial_suffix);
  const QByteArray name = QFile::encodeName(path);
  ::unlink(name.constData());
  // O_EXCL needs the name to be free, which is why the leftover of an earlier download is unlinked
  // first. It also makes the open fail if something, even a symbolic link, takes the name in
  // between. The mode leaves the file to the user alone.
  const int fd =
      ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  partial_ = std::make_unique<QFile>();
  // Once this open succeeds the QFile owns the descriptor and closes it; until then it must be
  // closed by hand.
  if (fd < 0 || !partial_->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    partial_.reset();
    Q_EMIT error(tr_text(texts::update_download_failed),
                 tr_text(texts::update_not_kept).arg(QString::fromLocal8Bit(std::strerror(errno))));
    schedule();
    Q_EMIT checked();
    return false;
  }
  partial_path_ = path;
  return true;
}

void Updater::on_package_data() {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (reply == nullptr) reply = reply_.data();
  read_package(reply);
}

// Takes the reply as an argument because on_finished calls it for the last bytes when reply_ is
// already null.
void Updater::read_package(QNetworkReply* reply) {
  if (reply == nullptr || !partial_ || problem_ != Problem::none) return;
  const QByteArray piece = reply->readAll();
  counter_ += piece.size();
  // The offer's size is the limit when it gives one, else the general maximum. With a size of 5000
  // and 4000 bytes received, a piece of 1500 makes 5500 and is stopped before it is written, while
  // exactly 5000 passes. A package that is too short is not noticed here but by its digest.
  const qint64 ceiling = offer_.size >= 0 ? offer_.size : limits::update_package_bytes_max;
  if (counter_ > ceiling) {
    VIMO_WARNING("%s: the package passed %s bytes: refused", *this, ceiling);
    problem_ = Problem::too_large;
    reply->abort();
    return;
  }
  if (partial_->write(piece) != piece.size()) {
    VIMO_ERROR("%s: the package cannot be written: %s", *this,
               partial_->errorString().toStdString());
    problem_ = Problem::not_written;
    Q_EMIT error(tr_text(texts::update_download_failed),
                 tr_text(texts::update_not_kept).arg(partial_->errorString()));
    reply->abort();
  }
}

void Updater::finish_package() {
  if (!partial_) return;
  const QString path = partial_path_;
  // QFile buffers its writes, so a full disk may show only at this flush. The file is then closed
  // before the pool opens it by its path.
  const bool written = partial_->flush();
  partial_.reset();
  if (!written) {
    package_kept(static_cast<int>(Kept::not_written), QString());
    return;
  }
  // The work gets copies of the paths, the digest and the signature, so the pool's thread reads no
  // member while this thread may change them.
  work_ = on_pool<KeptPackage>(
      this,
      [path, package = package_path(), signature = signature_path(), sha256 = offer_.sha256,
       bytes = signature_] { return keep_package(path, package, signature, sha256, bytes); },
      [this](const KeptPackage& kept) {
        package_kept(static_cast<int>(kept.outcome), kept.detail);
      });
}

// The outcome travels as an int because Kept is local to the source file and the header cannot
// name it.
void Updater::package_kept(int outcome, const QString& detail) {
  switch (static_cast<Kept>(outcome)) {
    case Kept::kept:
      break;
    case Kept::refused:
      remove_files();
      refuse(tr_text(texts::update_refused_title), tr_text(texts::update_refused).arg(detail));
      return;
    case Kept::not_written:
    case Kept::not_stored:
      remove_files();
      Q_EMIT error(tr_text(texts::update_download_failed),
                   tr_text(texts::update_not_kept)
                       .arg(static_cast<Kept>(outcome) == Kept::not_written
                                ? QStringLiteral("the disk did not take it")
                                : QStringLiteral("it cannot be stored")));
      schedule();
      Q_EMIT checked();
      return;
  }
  VIMO_LOG(1, "%s: version %s is ready", *this, version_text(offer_.version).toStdString());
  dialog()->show_finished(true);
  dialog()->show_message(tr_text(texts::update_ready).arg(version_text(offer_.version)));
  Q_EMIT installer_ready();
  Q_EMIT checked();
}

// Runs for each newer offer, also when a package is ready already. If that one still fits the
// offer, installer_ready is emitted again; if not, it is deleted and ready_ falls before the
// download starts.
void Updater::check_stored_package() {
  work_ = on_pool<QByteArray>(
      this,
      [package = package_path(), signature = signature_path(), sha256 = offer_.sha256] {
        return stored_signature(package, signature, sha256);
      },
      [this](const QByteArray& stored) {
        if (stored.isEmpty()) {
          discard_installer();
          download();
          return;
        }
        VIMO_LOG(2, "%s: the package on disk is the offered one", *this);
        signature_ = stored;
        Q_EMIT installer_ready();
        Q_EMIT checked();
      });
}

void Updater::install() {
  guarded("Updater::install", [&] {
    if (!ready_) {
      VIMO_WARNING("%s: no verified package to install", *this);
      return;
    }
    // Keeps a second click from starting the installer twice, and keeps a start from overlapping a
    // check of the same files.
    if (!work_.isNull()) {
      VIMO_LOG(2, "%s: the package is being checked already", *this);
      return;
    }
    work_ = on_pool<Start>(
        this,
        [package = package_path(), signature = signature_path(), sha256 = offer_.sha256] {
          return start_package(package, signature, sha256);
        },
        [this](const Start& start) { started(start.refused, start.failure, start.detail); });
  });
}

void Updater::started(bool refused, const QString& failure, const QString& detail) {
  if (refused) {
    ready_ = false;
    remove_files();
    refuse(tr_text(texts::update_refused_title),
           tr_text(texts::update_refused_at_start).arg(detail));
    return;
  }
  // The package passed its check and only the start failed, so the files and ready_ stay and
  // install() can be called again.
  if (!failure.isEmpty()) {
    Q_EMIT error(tr_text(texts::update_start_failed),
                 tr_text(texts::update_not_started).arg(failure));
    return;
  }
  VIMO_LOG(1, "%s: installing %s", *this, version_text(offer_.version).toStdString());
  Q_EMIT installing();
}

void Updater::update_now() {
  VIMO_LOG(2, "%s: update asked for", *this);
  // Set before anything else, so that failures of the install or of a check already under way are
  // shown as well.
  asked_ = true;
  if (ready_) {
    install();
    return;
  }
  dialog()->show_busy();
  dialog()->show_message(tr_text(texts::update_looking));
  dialog()->set_value(QString());
  dialog()->show();
  // Comes last because check can fail at once, on an address that is not https, and its error must
  // replace the texts set above.
  check();
}

void Updater::hide_dialog() {
  if (dialog_ != nullptr) dialog_->setVisible(false);
}

void Updater::discard_installer() {
  VIMO_LOG(2, "%s: removing the stored package", *this);
  QFile::remove(package_path());
  QFile::remove(signature_path());
  ready_ = false;
}

void Updater::mark_ready() { ready_ = true; }

QString Updater::offered_version() const { return version_text(offer_.version); }

MessagePopup* show_update_offer(const Updater& updater) {
  VIMO_LOG(2, "%s: offering %s", updater, updater.offered_version().toStdString());
  return NotificationStack::instance()->show_message(
      tr_text(texts::update_ready_title),
      tr_text(texts::update_ready_text).arg(updater.offered_version()), limits::update_offer_ms);
}

void Updater::refuse(const QString& title, const QString& message) {
  // A refused package is always told of, asked for or not.
  force_show_ = true;
  // on_error runs inside this emit and clears force_show_, so the mark covers this one error and
  // not a later quiet one.
  Q_EMIT error(title, message);
  schedule();
  Q_EMIT checked();
}

void Updater::on_error(const QString& title, const QString& message) {
  VIMO_ERROR("%s: %s: %s", *this, title.toStdString(), message.toStdString());
  // The dialog is filled in even when it stays hidden; whether it is shown is decided below.
  dialog()->show_error(message);
  dialog()->show_finished(true);
  const bool show = asked_ || force_show_;
  force_show_ = false;
  if (!show) return;
  // Set before show, since a window takes its modality when it is shown.
  dialog()->setModal(true);
  dialog()->show();
}

void Updater::cancel() {
  VIMO_LOG(2, "%s: canceled", *this);
  // Only a request under way is dropped: with none, the mark would drop
  // the next check's answer.
  if (!reply_) return;
  // Set before the abort, because on_finished may run inside it. That function clears the mark,
  // removes a partial package and ends the check. Work on the pool is not stopped from here.
  canceled_ = true;
  reply_->abort();
}

// Closes the file still being written, then deletes the partial file, the kept package and its
// signature, and clears ready_. Files that do not exist are no error.
void Updater::remove_files() {
  partial_.reset();
  QFile::remove(package_path() + QString::fromLatin1(texts::partial_suffix));
  discard_installer();
}

// Called at many ends of a check but makes the timer only once; it then repeats by itself. The
// period is therefore read from the environment a single time.
void Updater::schedule() {
  if (timer_ != nullptr) return;
  const int interval = check_interval();
  VIMO_LOG(2, "%s: checking every %s ms", *this, interval);
  timer_ = new QTimer(this);
  timer_->setInterval(interval);
  connect(timer_, &QTimer::timeout, this, &Updater::check);
  timer_->start();
}

}  // namespace vorn
