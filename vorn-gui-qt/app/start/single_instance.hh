#pragma once
// One running Tolvane per user, and the hand-over from a later start.
//
// The running instance holds a lock file and listens on a local socket,
// both in the user's runtime folder (owner only) and named after the user
// id. A later start finds the lock held, connects, writes its messages and
// waits for the running instance to take them. A lock left by a process
// that died is stale and taken over, with the socket it left; a live
// instance that is slow to answer is never replaced.
#include <sys/types.h>

#include <memory>
#include <vector>

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include "vorn-gui-qt/app/start/hand_over.hh"

Q_DECLARE_METATYPE(vorn::HandOver)

namespace vorn {

namespace detail {
class HandOverConnection;
}

/// The socket and lock names of the user `uid` in `folder`.
QString instance_socket_path(const QString& folder, uid_t uid);
QString instance_lock_path(const QString& folder, uid_t uid);

/// The user's runtime folder (QStandardPaths' runtime location, which Qt
/// makes or checks to be the user's alone); empty when there is none.
QString runtime_folder();

/// InstanceServer listens for later starts. Each connection is read on its
/// own: its peer must be this user (checked with the kernel's record of the
/// peer), its frames are read whole and each message is answered with
/// `hand_over_accepted`; a connection that breaks the format, sends too
/// much or stays idle too long is closed. Interface thread only.
class InstanceServer : public QObject {
  Q_OBJECT

 public:
  /// Listens at `path`, removing a socket of that name first: call only
  /// while holding the lock. `access` is the socket file's access (the
  /// user alone; tests widen it to reach the peer check). Raises
  /// vimo::Error when it cannot listen.
  InstanceServer(const QString& path,
                 QLocalServer::SocketOptions access = QLocalServer::UserAccessOption,
                 QObject* parent = nullptr);
  ~InstanceServer() override;

  const QString& path() const { return path_; }
  /// Connections being read now.
  int connections() const { return connections_; }

 Q_SIGNALS:
  /// A later start connected (before any of its messages).
  void connected();
  /// A whole message arrived.
  void received(const vorn::HandOver& message);

 private:
  friend class detail::HandOverConnection;
  void accept();

  QString path_;
  QLocalServer server_;
  int connections_ = 0;
};

/// SingleInstance decides, at start, whether this process is the running
/// instance, and is its server when it is.
class SingleInstance {
 public:
  enum class Claim {
    /// This process holds the lock and listens (or, when the socket could
    /// not be made, runs without the hand-over).
    primary,
    /// The running instance took the messages.
    handed_over,
    /// An instance holds the lock but did not take the messages in time.
    not_answering,
  };

  /// Names the lock and socket in `folder` for the user `uid`.
  SingleInstance(const QString& folder, uid_t uid);
  ~SingleInstance();

  /// Takes the lock and listens, or hands `messages` to the holder of the
  /// lock. Blocks for at most the hand-over limits.
  Claim claim(const std::vector<HandOver>& messages);

  /// The server while this process is the running instance; else null.
  InstanceServer* server() const { return server_.get(); }

 private:
  QString socket_path_;
  QLockFile lock_;
  std::unique_ptr<InstanceServer> server_;
};

enum class HandOverResult {
  /// The instance took every message.
  taken,
  /// Nothing listens at the path (yet).
  unreachable,
  /// It was reached but did not take every message in time.
  not_answering,
};

/// Writes `messages` to the instance listening at `path` and waits until
/// each was taken, for at most the hand-over limits.
HandOverResult hand_over(const QString& path, const std::vector<HandOver>& messages);

}  // namespace vorn
