#include "vorn-gui-qt/app/update/updater.hh"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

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

int check_interval() {
  const std::string text =
      vimo::os::getenv(texts::env_update_interval, std::to_string(limits::update_check_ms));
  try {
    std::size_t used = 0;
    const long value = std::stol(text, &used, 10);
    if (used == text.size() && value > 0 && value <= 24L * 3600 * 1000)
      return static_cast<int>(value);
  } catch (const std::exception&) {
  }
  VIMO_WARNING("the update period \"%s\" is no period: checking every hour", text);
  return limits::update_check_ms;
}

}  // namespace

Updater::Updater(const QString& directory, const QUrl& manifest, QObject* parent)
    : QObject(parent),
      address_(manifest),
      directory_(directory),
      network_(new QNetworkAccessManager(this)) {
  VIMO_LOG(2, "%s: made for %s", *this, address_.toString().toStdString());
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
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(QFile::decodeName(authorities.c_str())));
    request.setSslConfiguration(tls);
  }
  return request;
}

void Updater::send(const QUrl& address, Stage stage) {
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
    stage_ = Stage::idle;
    reply_ = nullptr;
    vimo::SafeFinally release([reply] { delete_later(reply); });
    VIMO_LOG(4, "%s: status %s", *this,
             reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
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
  body_ += reply->read(ceiling + 1 - body_.size());
  if (body_.size() > ceiling) {
    VIMO_WARNING("%s: the %s passed %s bytes: stopped", *this,
                 stage_ == Stage::manifest ? "manifest" : "signature", ceiling);
    problem_ = Problem::too_large;
    body_.clear();
    reply->abort();
  }
}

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
  dialog()->set_value(plain_text::block_text(offer_.notes)
                          .toHtmlEscaped()
                          .replace(QLatin1Char('\n'), QLatin1String("<br>")));
  if (stored_package_matches()) {
    VIMO_LOG(2, "%s: the package on disk is the offered one", *this);
    Q_EMIT installer_ready();
    Q_EMIT checked();
    return;
  }
  discard_installer();
  download();
}

void Updater::save_signature(const QByteArray& signature) {
  signature_ = signature;
  if (signature_.isEmpty()) {
    refuse(tr_text(texts::update_refused_title),
           tr_text(texts::update_refused).arg(QStringLiteral("its signature is malformed")));
    return;
  }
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
  const int fd =
      ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  partial_ = std::make_unique<QFile>();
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

void Updater::read_package(QNetworkReply* reply) {
  if (reply == nullptr || !partial_ || problem_ != Problem::none) return;
  const QByteArray piece = reply->readAll();
  counter_ += piece.size();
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
  const bool written = partial_->flush() && ::fsync(partial_->handle()) == 0;
  partial_.reset();
  if (!written) {
    remove_files();
    Q_EMIT error(tr_text(texts::update_download_failed),
                 tr_text(texts::update_not_kept).arg(QStringLiteral("the disk did not take it")));
    schedule();
    Q_EMIT checked();
    return;
  }
  QString detail;
  update::Refusal verdict = update::Refusal::unreadable;
  try {
    update::Descriptor fd = update::open_package(path);
    verdict = update::verify(fd.get(), offer_.sha256, signature_, &detail);
  } catch (const update::UpdateError& failure) {
    detail = QString::fromStdString(failure.what());
  }
  if (verdict != update::Refusal::none) {
    remove_files();
    refuse(tr_text(texts::update_refused_title), tr_text(texts::update_refused).arg(detail));
    return;
  }
  QSaveFile signature(signature_path());
  const bool kept = ::rename(QFile::encodeName(path).constData(),
                             QFile::encodeName(package_path()).constData()) == 0 &&
                    signature.open(QIODevice::WriteOnly) &&
                    signature.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
                    signature.write(signature_) == signature_.size() && signature.commit();
  if (!kept) {
    remove_files();
    Q_EMIT error(tr_text(texts::update_download_failed),
                 tr_text(texts::update_not_kept).arg(QStringLiteral("it cannot be stored")));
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

bool Updater::stored_package_matches() {
  QFile signature(signature_path());
  if (!QFile::exists(package_path()) || !signature.open(QIODevice::ReadOnly)) return false;
  const QByteArray stored = signature.read(limits::update_signature_bytes_max + 1);
  if (stored.isEmpty() || stored.size() > limits::update_signature_bytes_max) return false;
  try {
    update::Descriptor fd = update::open_package(package_path());
    if (update::verify(fd.get(), offer_.sha256, stored) != update::Refusal::none) return false;
  } catch (const update::UpdateError& failure) {
    VIMO_WARNING("%s: %s", *this, failure.what());
    return false;
  }
  signature_ = stored;
  return true;
}

void Updater::install() {
  guarded("Updater::install", [&] {
    if (!ready_) {
      VIMO_WARNING("%s: no verified package to install", *this);
      return;
    }
    QString detail;
    try {
      QFile signature(signature_path());
      if (!signature.open(QIODevice::ReadOnly)) throw update::UpdateError("its signature is gone");
      const QByteArray stored = signature.read(limits::update_signature_bytes_max + 1);
      update::Descriptor file = update::open_package(package_path());
      update::Descriptor sealed = update::sealed_copy(file.get());
      if (update::verify(sealed.get(), offer_.sha256, stored, &detail) != update::Refusal::none) {
        ready_ = false;
        remove_files();
        refuse(tr_text(texts::update_refused_title),
               tr_text(texts::update_refused_at_start).arg(detail));
        return;
      }
      update::start_program(sealed.get(), texts::package_program_name, texts::package_argument);
    } catch (const update::UpdateError& failure) {
      Q_EMIT error(tr_text(texts::update_start_failed),
                   tr_text(texts::update_not_started).arg(QString::fromStdString(failure.what())));
      return;
    }
    VIMO_LOG(1, "%s: installing %s", *this, version_text(offer_.version).toStdString());
    Q_EMIT installing();
  });
}

void Updater::update_now() {
  VIMO_LOG(2, "%s: update asked for", *this);
  asked_ = true;
  if (ready_) {
    install();
    return;
  }
  dialog()->show_busy();
  dialog()->show_message(tr_text(texts::update_looking));
  dialog()->set_value(QString());
  dialog()->show();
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
  Q_EMIT error(title, message);
  schedule();
  Q_EMIT checked();
}

void Updater::on_error(const QString& title, const QString& message) {
  VIMO_ERROR("%s: %s: %s", *this, title.toStdString(), message.toStdString());
  dialog()->show_error(message);
  dialog()->show_finished(true);
  const bool show = asked_ || force_show_;
  force_show_ = false;
  if (!show) return;
  dialog()->setModal(true);
  dialog()->show();
}

void Updater::cancel() {
  VIMO_LOG(2, "%s: canceled", *this);
  // Only a request under way is dropped: with none, the mark would drop
  // the next check's answer.
  if (!reply_) return;
  canceled_ = true;
  reply_->abort();
}

void Updater::remove_files() {
  partial_.reset();
  QFile::remove(package_path() + QString::fromLatin1(texts::partial_suffix));
  discard_installer();
}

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
