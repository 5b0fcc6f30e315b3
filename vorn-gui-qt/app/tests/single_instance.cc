// The single instance and the hand-over between two claimants.
#include "vorn-gui-qt/app/start/single_instance.hh"

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vorn-gui-qt/app/limits.hh"

namespace {

using vorn::HandOver;
using vorn::SingleInstance;

// Runs the event loop until `done` or `ms` have passed.
template <class Done>
bool spin_until(Done done, int ms) {
  // Without the flag to wait for events, processEvents returns when none are pending, so this
  // polls. The limit is checked between rounds and can be overrun a little.
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more, so a condition met during the last round still counts. A condition with side
  // effects must therefore bear an extra call.
  return done();
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
  }

  // Claims from another thread (a later start blocks while it hands over),
  // running this thread's event loop meanwhile.
  SingleInstance::Claim claim_elsewhere(const std::vector<HandOver>& messages) {
    // The result itself needs no lock: it is written before this flag is set and read only after
    // the join.
    std::atomic<bool> done{false};
    SingleInstance::Claim result = SingleInstance::Claim::primary;
    std::thread later([&] {
      // Made inside the thread that uses it, because Qt's socket objects belong to the thread that
      // created them.
      SingleInstance instance(folder.path(), ::getuid());
      result = instance.claim(messages);
      done = true;
    });
    spin_until([&] { return done.load(); }, 3 * vorn::limits::hand_over_connect_ms);
    // Running out of time above does not stop the thread. It still refers to the locals here, and
    // destroying a joinable std::thread ends the program, so the join is needed on either outcome.
    later.join();
    return result;
  }

  QTemporaryDir folder;
};

TEST_F(SingleInstanceTest, TheFirstListensOnAPrivateSocketAndALaterStartHandsOverByteExact) {
  SingleInstance first(folder.path(), ::getuid());
  // The first claimant has nobody to hand anything to, so its message list is empty.
  ASSERT_EQ(first.claim({}), SingleInstance::Claim::primary);
  ASSERT_NE(first.server(), nullptr);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(first.server()->path()).constData(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // The mask 077 covers every permission of the group and of others.
  EXPECT_EQ(info.st_mode & 077, 0u) << "the socket is the user's alone";

  std::vector<HandOver> received;
  int connections = 0;
  // The server lives in this thread, so the slot runs while claim_elsewhere spins the event loop
  // and the vector needs no lock.
  QObject::connect(first.server(), &vorn::InstanceServer::received,
                   [&](const HandOver& message) { received.push_back(message); });
  QObject::connect(first.server(), &vorn::InstanceServer::connected, [&] { ++connections; });
  // Names with markup characters, double spaces, a line break and bytes that are not UTF-8: the
  // transfer may neither split at a separator nor decode the text.
  const std::vector<HandOver> sent = {
      {HandOver::Kind::add,
       {QByteArray("/tmp/a<b"), QByteArray("/tmp/two  spaces"), QByteArray("/tmp/line\nbreak"),
        QByteArray("/tmp/\xff\xfe\x80")}},
      {HandOver::Kind::forwarded, {QByteArray("CODE")}}};
  EXPECT_EQ(claim_elsewhere(sent), SingleInstance::Claim::handed_over);
  EXPECT_EQ(received, sent);
  // Both messages travelled over one connection.
  EXPECT_EQ(connections, 1);
  // The server notices the closed connection only in its event loop, so the count may need a few
  // more rounds to reach zero.
  EXPECT_TRUE(spin_until([&] { return first.server()->connections() == 0; }, 2000));

  // Two later starts, one after the other, each one message.
  received.clear();
  EXPECT_EQ(claim_elsewhere({{HandOver::Kind::show, {}}}), SingleInstance::Claim::handed_over);
  EXPECT_EQ(claim_elsewhere({{HandOver::Kind::link, {QByteArray("/x")}}}),
            SingleInstance::Claim::handed_over);
  EXPECT_EQ(received, (std::vector<HandOver>{{HandOver::Kind::show, {}},
                                             {HandOver::Kind::link, {QByteArray("/x")}}}));
}

TEST_F(SingleInstanceTest, AStaleSocketDoesNotStopTheNextStart) {
  // What a killed instance leaves: a socket file nobody listens on.
  const QByteArray path = QFile::encodeName(vorn::instance_socket_path(folder.path(), ::getuid()));
  // The socket is bound but never listened on, so connecting to it is refused, just as after the
  // death of its owner.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.constData());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  // Closing a bound Unix socket leaves its file in place, and this case depends on that.
  ASSERT_TRUE(QFile::exists(QFile::decodeName(path)));

  SingleInstance next(folder.path(), ::getuid());
  ASSERT_EQ(next.claim({}), SingleInstance::Claim::primary);
  ASSERT_NE(next.server(), nullptr);
  std::vector<HandOver> received;
  QObject::connect(next.server(), &vorn::InstanceServer::received,
                   [&](const HandOver& message) { received.push_back(message); });
  // A message that arrives shows that the path now leads to the new listener and not to the
  // leftover file.
  EXPECT_EQ(claim_elsewhere({{HandOver::Kind::show, {}}}), SingleInstance::Claim::handed_over);
  EXPECT_EQ(received.size(), 1u);
}

TEST_F(SingleInstanceTest, ALiveInstanceThatDoesNotAnswerIsNeverReplaced) {
  SingleInstance first(folder.path(), ::getuid());
  ASSERT_EQ(first.claim({}), SingleInstance::Claim::primary);
  // This thread's event loop does not run: the first instance is busy.
  SingleInstance::Claim result = SingleInstance::Claim::primary;
  // Started by hand because claim_elsewhere would run this thread's event loop and let the first
  // instance answer. The kernel queues the connection on the listening socket by itself, so the
  // later start can connect and still gets no reply.
  std::thread later([&] {
    SingleInstance instance(folder.path(), ::getuid());
    result = instance.claim({{HandOver::Kind::show, {}}});
    // A start that got no answer must not become a second server.
    EXPECT_EQ(instance.server(), nullptr);
  });
  later.join();
  EXPECT_EQ(result, SingleInstance::Claim::not_answering);
  EXPECT_NE(first.server(), nullptr);
  // Had the later start taken the socket for a stale one, its file would be gone.
  EXPECT_TRUE(QFile::exists(first.server()->path()));
}

TEST_F(SingleInstanceTest, AConnectionFromAnotherUserIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
  // The folder and socket are opened to everyone so that only the peer
  // check stands between the other user and the instance.
  ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
  const QString path = vorn::instance_socket_path(folder.path(), ::getuid());
  // World access lets the other user's connect succeed, so that the refusal has to come from the
  // server's own check.
  vorn::InstanceServer server(path, QLocalServer::WorldAccessOption);
  std::vector<HandOver> received;
  QObject::connect(&server, &vorn::InstanceServer::received,
                   [&](const HandOver& message) { received.push_back(message); });
  // The frame and the path are prepared before the fork, so the child needs only plain system and
  // C library calls.
  const QByteArray frame = vorn::encode({HandOver::Kind::add, {QByteArray("/etc/shadow")}});
  const QByteArray socket_path = QFile::encodeName(path);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child gives up its groups first and its user last, since after setuid it would no longer
  // have the right to change the others. It leaves through _exit, which skips the exit handlers
  // and buffers inherited from the parent.
  if (child == 0) {
    // Another user: nobody.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.constData());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(11);
    (void)!::write(fd, frame.constData(), frame.size());
    char answer = 0;
    // Blocks until the server answers or closes. End of file and a read error both count as a
    // refusal; only the accepting byte gives 12.
    const ssize_t n = ::read(fd, &answer, 1);
    ::_exit(n == 1 && answer == vorn::hand_over_accepted ? 12 : 0);
  }
  // If the child never ends, this value remains. It does not read as a normal exit, so the
  // assertion below fails.
  int status = -1;
  // The return value is ignored on purpose: spin_until asks once more at the end, when the child
  // is already reaped and waitpid fails. The status from the successful call is what counts.
  spin_until([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no user switch, 11: no connection, 12: accepted";
  // The condition is never true, so the loop runs the full 200 ms and a message that arrived late
  // would still be recorded.
  spin_until([] { return false; }, 200);
  EXPECT_TRUE(received.empty());
}

}  // namespace
