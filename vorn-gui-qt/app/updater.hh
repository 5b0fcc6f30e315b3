#pragma once
// The update checker. This is the least updater the application needs: it
// checks nothing yet and is never ready; the manifest, download and
// verification are the updater's own work.
#include <QObject>
#include <QString>
#include <QUrl>

namespace vorn {

/// Updater checks `manifest` for a newer client and keeps a verified
/// installer in `directory` until it is installed.
class Updater : public QObject {
  Q_OBJECT

 public:
  Updater(const QString& directory, const QUrl& manifest, QObject* parent = nullptr);

  /// Whether a verified installer waits.
  bool ready() const { return ready_; }
  const QUrl& manifest() const { return manifest_; }

 public Q_SLOTS:
  void check();
  void install();

 Q_SIGNALS:
  /// A verified installer waits.
  void ready_to_install();

 private:
  QString directory_;
  QUrl manifest_;
  bool ready_ = false;
};

}  // namespace vorn
