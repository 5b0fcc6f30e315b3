/*
 * Decides whether this process becomes the running instance or passes its messages to the one that
 * is. claim tries the lock: the winner builds an InstanceServer, while a loser sends its frames
 * through hand_over and counts the answer bytes. On the server's side, accept wraps each admitted
 * socket in a HandOverConnection, which feeds a reader, answers each message and emits it through
 * the server's signal. The socket file is touched only under the lock, so the server must be gone
 * before the lock is released.
 */
#include "vorn-gui-qt/app/start/single_instance.hh"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vorn-gui-qt/app/errors.hh"
#include "vorn-gui-qt/app/limits.hh"
#include "vorn-gui-qt/app/texts.hh"
#include "vorn-gui-qt/platform/peer_credentials.hh"

VIMO_LOG_COMPONENT("vorn.SingleInstance");

namespace vorn {

QString instance_socket_path(const QString& folder, uid_t uid) {
  return QDir(folder).filePath(QString::fromUtf8(texts::instance_socket).arg(uid));
}

QString instance_lock_path(const QString& folder, uid_t uid) {
  return QDir(folder).filePath(QString::fromUtf8(texts::instance_lock).arg(uid));
}

QString runtime_folder() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

InstanceServer::InstanceServer(const QString& path, QLocalServer::SocketOptions access,
                               QObject* parent)
    : QObject(parent), path_(path) {
  // The access has to be set before listen(), which creates the socket file with it.
  server_.setSocketOptions(access);
  // This bounds the connections Qt holds until accept takes them; those being read are counted
  // separately in connections_.
  server_.setMaxPendingConnections(limits::hand_over_connections_max);
  // Only the holder of the lock gets here, so a socket of this name is one
  // a dead instance left.
  QLocalServer::removeServer(path_);
  if (!server_.listen(path_))
    throw vimo::Error(vimo::format_string("cannot listen at %s: %s", path_.toStdString(),
                                          server_.errorString().toStdString()));
  connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
  VIMO_LOG(2, "listening at %s", path_.toStdString());
}

InstanceServer::~InstanceServer() {
  // The connections count themselves off this object: they go first.
  qDeleteAll(findChildren<detail::HandOverConnection*>(QString(), Qt::FindDirectChildrenOnly));
  server_.close();
  QLocalServer::removeServer(path_);
}

namespace detail {

// One connection of a later start: its socket, its reader and its idle
// timer live and go together.
class HandOverConnection : public QObject {
 public:
  HandOverConnection(InstanceServer* server, QLocalSocket* socket)
      : QObject(server), server_(server), socket_(socket) {
    socket_->setParent(this);
    // Lowered again only in the destructor, so a closed connection still takes up a place until
    // its deferred deletion runs.
    ++server_->connections_;
    idle_.setSingleShot(true);
    idle_.setInterval(limits::hand_over_idle_ms);
    connect(&idle_, &QTimer::timeout, this, [this] { close("idle"); });
    connect(socket_, &QLocalSocket::readyRead, this, [this] { read(); });
    // Bytes that came in just before the peer left are still read, so a start that writes and goes
    // at once is heard.
    connect(socket_, &QLocalSocket::disconnected, this, [this] {
      read();
      close(nullptr);
    });
    idle_.start();
  }
  ~HandOverConnection() override { --server_->connections_; }

  void read() {
    const QByteArray bytes = socket_->readAll();
    // Several paths lead here (readyRead, disconnected and accept), so a call may find nothing
    // left to read or the connection already closed.
    if (bytes.isEmpty() || closed_) return;
    // Each arrival restarts the timer: the limit is on silence, not on how long a connection
    // lasts.
    idle_.start();
    try {
      reader_.feed(bytes);
    } catch (const HandOverError& error) {
      VIMO_WARNING("dropping a hand-over connection: %s", error.what());
      close("broken");
      return;
    }
    while (reader_.has_message()) {
      HandOver message = reader_.take();
      VIMO_LOG(2, "handed over: kind %s, %s items", static_cast<int>(message.kind),
               message.items.size());
      // Written before the signal is emitted: the answer means that the message was read whole,
      // not that a receiver has acted on it.
      socket_->write(&hand_over_accepted, 1);
      Q_EMIT server_->received(message);
    }
  }

  void close(const char* why) {
    if (closed_) return;
    closed_ = true;
    idle_.stop();
    // Disconnected before abort(), whose own disconnected signal would otherwise lead back into
    // read and close.
    disconnect(socket_, nullptr, this, nullptr);
    if (why != nullptr) {
      VIMO_LOG(2, "closing a hand-over connection (%s)", why);
      socket_->abort();
    }
    // close runs inside this object's own slots and from read, so deleting it on the spot would
    // pull it from under running code.
    deleteLater();
  }

 private:
  InstanceServer* server_;
  QLocalSocket* socket_;
  HandOverReader reader_;
  QTimer idle_;
  bool closed_ = false;
};

}  // namespace detail

void InstanceServer::accept() {
  // One newConnection signal may stand for several waiting sockets, so the queue is emptied each
  // time.
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    const std::optional<uid_t> peer =
        platform::peer_uid(static_cast<int>(socket->socketDescriptor()));
    const char* refusal = nullptr;
    // A peer whose user cannot be told is refused like a foreign one.
    if (!peer || *peer != ::getuid())
      refusal = "another user";
    else if (connections_ >= limits::hand_over_connections_max)
      refusal = "too many connections";
    if (refusal != nullptr) {
      VIMO_WARNING("refused a hand-over connection (%s, user %s)", refusal,
                   peer ? std::to_string(*peer) : std::string("unknown"));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    VIMO_LOG(2, "a later start connected");
    auto* connection = new detail::HandOverConnection(this, socket);
    Q_EMIT connected();
    // Data may have arrived before the connection object listened for readyRead; without this call
    // it could wait for a signal that has already passed.
    if (socket->bytesAvailable() > 0) connection->read();
  }
}

SingleInstance::SingleInstance(const QString& folder, uid_t uid)
    : socket_path_(instance_socket_path(folder, uid)), lock_(instance_lock_path(folder, uid)) {
  // Only a dead owner makes the lock stale, never its age: a live instance
  // that is slow to answer keeps it.
  lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
  // The server's destructor removes the socket file. Done after the unlock, that could delete the
  // socket of a new holder of the lock.
  server_.reset();
  if (lock_.isLocked()) lock_.unlock();
}

SingleInstance::Claim SingleInstance::claim(const std::vector<HandOver>& messages) {
  VIMO_LOG(2, "claiming the single instance at %s", socket_path_.toStdString());
  const QDeadlineTimer deadline(limits::hand_over_connect_ms);
  for (;;) {
    // Does not wait: the loop does the waiting. Trying the lock again in each round lets this
    // process take over when the holder ends meanwhile.
    if (lock_.tryLock(0)) {
      try {
        server_ = std::make_unique<InstanceServer>(socket_path_);
      } catch (const vimo::Error& error) {
        // The lock is still held, so this process stays primary, but server() returns null.
        VIMO_WARNING("running without the hand-over: %s", error.what());
      }
      return Claim::primary;
    }
    // Any error but LockFailedError means that the lock file itself could not be used, not that
    // another process holds it, so there is nobody to hand over to.
    if (lock_.error() != QLockFile::LockFailedError) {
      VIMO_WARNING("cannot take the instance lock (%s): running without the hand-over",
                   static_cast<int>(lock_.error()));
      return Claim::primary;
    }
    // Someone runs: hand the messages over, waiting for it while it may
    // still be starting.
    switch (hand_over(socket_path_, messages)) {
      case HandOverResult::taken:
        return Claim::handed_over;
      // Not tried again: some messages may already have been taken, and a second attempt could
      // deliver them twice.
      case HandOverResult::not_answering:
        return Claim::not_answering;
      case HandOverResult::unreachable:
        break;
    }
    // Checked after an attempt, so at least one is made; the last round may run past the deadline.
    if (deadline.hasExpired()) return Claim::not_answering;
    QThread::msleep(limits::hand_over_retry_ms);
  }
}

HandOverResult hand_over(const QString& path, const std::vector<HandOver>& messages) {
  QLocalSocket socket;
  socket.connectToServer(path, QIODevice::ReadWrite);
  if (!socket.waitForConnected(limits::hand_over_retry_ms * 5)) {
    VIMO_LOG(3, "no instance answers at %s yet", path.toStdString());
    return HandOverResult::unreachable;
  }
  // encode raises HandOverError for a message over the limits; nothing here or in claim catches
  // it, so it reaches claim's caller.
  for (const HandOver& message : messages) socket.write(encode(message));
  // One deadline covers both the writing and the wait for answers.
  const QDeadlineTimer deadline(limits::hand_over_answer_ms);
  while (socket.bytesToWrite() > 0) {
    if (deadline.hasExpired() || !socket.waitForBytesWritten(int(deadline.remainingTime()))) {
      VIMO_WARNING("the running instance does not read the hand-over");
      return HandOverResult::not_answering;
    }
  }
  qint64 answers = 0;
  while (answers < static_cast<qint64>(messages.size())) {
    // Bytes already buffered are looked at first, because waitForReadyRead waits for new data and
    // could block although the answers are there.
    if (socket.bytesAvailable() == 0 &&
        (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))) {
      VIMO_WARNING("the running instance took %s of %s messages", answers, messages.size());
      return HandOverResult::not_answering;
    }
    const QByteArray bytes = socket.readAll();
    // Answers may come together or one by one: three messages are done once three accepted bytes
    // are counted, and other bytes are ignored.
    answers += bytes.count(hand_over_accepted);
  }
  VIMO_LOG(2, "handed %s messages over", messages.size());
  return HandOverResult::taken;
}

}  // namespace vorn
