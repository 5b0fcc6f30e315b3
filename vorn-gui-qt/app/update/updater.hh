#pragma once
// The update checker and its download.
#include <memory>

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "vimo/core/printable.hh"
#include "vorn-gui-qt/app/update/update_manifest.hh"
#include "vorn-gui-qt/app/update/update_package.hh"

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

namespace vorn {

class MessagePopup;
class StatusDialog;

/// Updater keeps the client up to date: it fetches the update manifest
/// (https only), and when it offers a version newer than the client's, the
/// package's detached signature and the package, into the update folder of
/// the engine's home (private to the user). A package counts only once its
/// SHA-256 digest is the manifest's and its signature verifies under the
/// update key built into the client; it is checked again, from a sealed
/// copy in memory, right before it is started (by its descriptor, no
/// shell). A package that fails either check is removed, and the dialog
/// says why.
///
///     Updater updater(home, manifest);
///     connect(&updater, &Updater::installer_ready, this, &App::offer_update);
///     updater.check();           // then every hour
///     ...
///     updater.install();         // once ready(): starts it, emits installing
///
/// Checks run quietly: the dialog shows when the person asked
/// (`update_now`) and whenever a package is refused. A failed check is
/// tried again at the next tick. Interface thread only.
class Updater : public QObject, public vimo::Printable {
  Q_OBJECT

 public:
  /// `directory`: the engine's home, which holds the update folder;
  /// `manifest`: the manifest's address.
  Updater(const QString& directory, const QUrl& manifest, QObject* parent = nullptr);
  ~Updater() override;
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  /// Whether a verified package waits.
  bool ready() const { return ready_; }
  const QUrl& manifest() const { return address_; }
  /// The status dialog, made when it is first needed: a start that never
  /// shows it does not build it before its first window.
  StatusDialog* dialog();
  /// Hides and dismisses the dialog, if it was made.
  void dismiss_dialog();
  /// The last manifest's offer (a default one before any).
  const update::Offer& offer() const { return offer_; }
  /// Its version as the person reads it ("1.2.3").
  QString offered_version() const;
  /// The update folder and the package's place in it.
  QString folder() const;
  QString package_path() const;
  QString signature_path() const;
  /// Whether a request, or a check of a package on the pool, is under way.
  bool busy() const { return !reply_.isNull() || !work_.isNull(); }

  void print(std::ostream& out) const override;

 Q_SIGNALS:
  /// A download begins: false, and the version it brings.
  void download_started(bool flag, const QString& version);
  /// The manifest offers nothing newer.
  void up_to_date();
  /// A check ended, however it ended.
  void checked();
  void error(const QString& title, const QString& message);
  /// The package's bytes so far and in all (-1 while unknown).
  void progress(qint64 done, qint64 total);
  void installer_ready();
  void installing();
  /// The status dialog changed its size (to be placed again).
  void dialog_resized();

 public Q_SLOTS:
  /// Fetches the manifest.
  void check();
  /// Fetches the offer's signature, then its package.
  void download();
  void on_finished(QNetworkReply* reply);
  /// Checks the waiting package again and starts it, on the pool; then
  /// hides the dialog and emits `installing`. A refusal removes it.
  /// Returns at once.
  void install();
  /// The person's request: installs a waiting package, else checks with
  /// the dialog shown.
  void update_now();
  void hide_dialog();
  void discard_installer();
  void mark_ready();
  /// Logs and shows the failure in the dialog.
  void on_error(const QString& title, const QString& message);
  /// Stops the request under way; its outcome is dropped.
  void cancel();

 private:
  enum class Stage { idle, manifest, signature, package };
  /// What stopped a download on this side.
  enum class Problem { none, too_large, not_written };

  QNetworkRequest request(const QUrl& address) const;
  void send(const QUrl& address, Stage stage);
  void schedule();
  /// The ceiling of the answer the current stage waits for.
  qint64 body_ceiling() const;
  /// Takes what arrived of a manifest or a signature into `body_`, and
  /// stops the request the moment it passes its ceiling.
  void on_small_data();
  /// Tells of a manifest or a signature stopped as too large.
  void refuse_too_large(Stage stage);
  void read_manifest(const QByteArray& document, const QUrl& address);
  void save_signature(const QByteArray& signature);
  void finish_package();
  /// What the pool's check and keeping of a downloaded package gave.
  void package_kept(int outcome, const QString& detail);
  /// How the pool's start of the package ended: refused by its check, or
  /// `failure` (empty once it runs).
  void started(bool refused, const QString& failure, const QString& detail);
  /// Checks the package kept from an earlier run on the pool; then takes it
  /// or downloads the offer.
  void check_stored_package();
  void on_package_data();
  void read_package(QNetworkReply* reply);
  void refuse(const QString& title, const QString& message);
  void remove_files();
  bool open_partial();

  QUrl address_;
  QDir directory_;
  /// The package while it arrives, and its path.
  std::unique_ptr<QFile> partial_;
  QString partial_path_;
  StatusDialog* dialog_ = nullptr;
  QNetworkAccessManager* network_;
  QString text_;
  QPointer<QNetworkReply> reply_;
  /// The watcher of the package's check on the pool while it runs: the
  /// sync, the digest and the signature read the whole file, so they never
  /// run on the interface thread. It is this updater's: an updater that
  /// went hears nothing of it.
  QPointer<QObject> work_;
  /// The bytes of the package received so far.
  qint64 counter_ = 0;
  bool canceled_ = false;
  bool ready_ = false;
  /// The person asked (update_now): failures show the dialog.
  bool asked_ = false;
  /// The next failure shows the dialog even unasked (a refused package).
  bool force_show_ = false;
  Problem problem_ = Problem::none;
  Stage stage_ = Stage::idle;
  update::Offer offer_;
  QByteArray signature_;
  /// The manifest or the signature while it arrives, never past its
  /// ceiling and a byte.
  QByteArray body_;
  QTimer* timer_ = nullptr;
};

/// Tells of the verified update that `updater` holds in a notice beside
/// the tray, shown for limits::update_offer_ms. It installs nothing by
/// itself: the caller connects the notice's `clicked`, the person's choice,
/// to the install.
MessagePopup* show_update_offer(const Updater& updater);

}  // namespace vorn
