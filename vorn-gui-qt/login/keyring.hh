#pragma once
// login/: the login screens; the keyring, the texts and limits their folders share.
//
// The desktop keyring, where the saved password and the proxy password
// live.
#include <functional>

#include <QObject>
#include <QString>

namespace vorn {
namespace keyring {

/// How a keyring request ended.
enum class Outcome {
  /// Done: read (the value is set), written or removed.
  done,
  /// The keyring answered that it holds no such entry.
  missing,
  /// No keyring answered (none runs, the session has no bus, it refused
  /// or it did not answer in time): nothing was read or kept.
  unavailable,
};

struct Answer {
  Outcome outcome = Outcome::unavailable;
  /// The value read; empty otherwise.
  QString value;
  /// The keyring's own words when it was unavailable.
  QString detail;
};

using Callback = std::function<void(const Answer&)>;

/// The entry names of the keyring (service keyring_names::service).
QString account_entry(const QString& email);
QString proxy_entry();

/// Each request runs in the background on the Secret Service (through
/// qtkeychain, never with its plain-file fallback) and calls `done` once,
/// on the interface thread, unless `context` is destroyed first. A request
/// that has no answer within login_limits::keyring_wait_ms is reported
/// `unavailable`; its late answer is dropped. The value never reaches the
/// log.
///
///     keyring::read(keyring::proxy_entry(), this, [this](const keyring::Answer& answer) {
///       if (answer.outcome == keyring::Outcome::done) use(answer.value);
///     });
void read(const QString& entry, QObject* context, Callback done);
void write(const QString& entry, const QString& value, QObject* context, Callback done);
/// Removing an absent entry ends `missing`.
void remove(const QString& entry, QObject* context, Callback done = {});

}  // namespace keyring
}  // namespace vorn
