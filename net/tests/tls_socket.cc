/*
 * Checks TLS connections over loopback, from building a context through handshake and fingerprint
 * check to the ways a socket closes. TlsServer listens as soon as it is built and accepts in a
 * sched::Thread, because client and server handshakes need each other to proceed. Barriers and
 * flags then hold one side still while the other closes, and the peer's last read tells how the
 * connection ended. The fingerprints come from the openssl command and not from the code under
 * test.
 */
#include "net/transport/pinned_tls_socket.hh"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "net/framing/framed_stream.hh"
#include "net/transport/tls_socket.hh"
#include "sched/core/thread.hh"
#include "sched/io/accept_operation.hh"
#include "sched/io/tcp_socket.hh"
#include "sched/net/errors.hh"
#include "sched/sync/barrier.hh"
#include "sched/tests/helpers.hh"
#include "vimo/core/environment.hh"

namespace {

using boost::asio::ip::tcp;
using sched::testing::run_coroutine;

// Falls back to the current directory, so without the variable the tests have to run from the top
// of the source tree.
std::string data_path(const std::string& name) {
  return vimo::os::getenv("TOLVANE_SOURCE_DIR", ".") + "/net/tests/data/" + name;
}

// The SHA-1 fingerprint of a certificate file as the OpenSSL command line
// reports it ("sha1 Fingerprint=9D:DD:...").
net::PinnedTlsSocket::Fingerprint fingerprint_of(const std::string& name) {
  const std::string command = "openssl x509 -noout -fingerprint -sha1 -in " + data_path(name);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  char line[256] = {};
  // A command that cannot start or prints nothing gives an empty fingerprint; the tests that pin a
  // certificate assert a size of 20 first.
  if (!pipe || !fgets(line, sizeof line, pipe.get())) return {};
  std::string text(line);
  net::PinnedTlsSocket::Fingerprint result;
  // Steps over two digits and a colon at a time: "9D:DD" gives 0x9D, then 0xDD. The bound also
  // stops the loop at the newline that ends the line.
  for (std::size_t at = text.find('=') + 1; at + 1 < text.size(); at += 3)
    result.push_back(static_cast<unsigned char>(std::stoi(text.substr(at, 2), nullptr, 16)));
  return result;
}

// A TLS server on a free loopback port, presenting the certificate `name`.
struct TlsServer {
  // The acceptor listens from here on, so a client may connect before the peer thread has reached
  // its accept.
  explicit TlsServer(const std::string& name)
      : context(net::TlsContext::from_files(data_path(name + ".pem"), data_path(name + ".key"), "",
                                            net::TlsContext::server)),
        acceptor(sched::scheduler().io_service(), {boost::asio::ip::address_v4::loopback(), 0}) {}

  tcp::endpoint endpoint() const { return acceptor.local_endpoint(); }

  // Accepts the TCP connection and goes no further, so a client that starts a TLS handshake gets
  // no answer.
  std::unique_ptr<sched::TCPSocket> accept_tcp() {
    auto raw = sched::make_socket(sched::scheduler().io_service());
    tcp::endpoint peer;
    sched::AcceptOperation operation(acceptor, peer, *raw);
    operation.run();
    return std::make_unique<sched::TCPSocket>(std::move(raw), peer);
  }

  std::unique_ptr<net::TlsSocket> accept() {
    auto raw = sched::make_socket(sched::scheduler().io_service());
    tcp::endpoint peer;
    sched::AcceptOperation operation(acceptor, peer, *raw);
    operation.run();
    auto stream = std::make_unique<sched::TlsStream>(std::move(*raw), context->native());
    auto socket = std::make_unique<net::TlsSocket>(std::move(stream), peer, context);
    // Returns only after the handshake, which needs the client to be active at the same time;
    // accepting on the client's own thread would time out.
    socket->server_handshake(sched::duration_seconds(5));
    return socket;
  }

  // Shared with the sockets made by accept, so it can outlive this object while one of them is in
  // use.
  std::shared_ptr<net::TlsContext> context;
  tcp::acceptor acceptor;
};

TEST(TlsContext, DefaultContextIsAModernClientWithoutCredentials) {
  net::TlsContext context;
  SSL_CTX* native = context.native().native_handle();
  EXPECT_TRUE(SSL_CTX_get_options(native) & SSL_OP_NO_COMPRESSION);
  EXPECT_EQ(SSL_CTX_get_min_proto_version(native), TLS1_2_VERSION);
  // A client built this way has no certificate to present.
  EXPECT_EQ(SSL_CTX_get0_certificate(native), nullptr);
}

TEST(TlsContext, UnusableCredentialsNameTheStep) {
  const struct {
    std::string certificate, key, step;
  } rows[] = {
      {"not a certificate", "", "reading the certificate"},
      {"", "", "reading the certificate"},
  };
  for (const auto& row : rows) {
    try {
      net::TlsContext context(row.certificate, row.key, "", net::TlsContext::server);
      FAIL() << "built a context from " << row.certificate;
    } catch (const net::Error& error) {
      // The message has to name the step that failed, since the exception type is the same for the
      // failures tested here.
      EXPECT_NE(std::string(error.what()).find(row.step), std::string::npos) << error.what();
    }
  }
  // A key that does not belong to the certificate.
  EXPECT_THROW(net::TlsContext::from_files(data_path("relay.pem"), data_path("other.key"), "",
                                           net::TlsContext::server),
               net::Error);
  EXPECT_THROW(net::TlsContext::from_files(data_path("absent.pem"), data_path("relay.key"), "",
                                           net::TlsContext::server),
               net::Error);
}

TEST(PinnedTlsSocket, AcceptsThePinnedCertificateAndCarriesFrames) {
  const auto pinned = fingerprint_of("relay.pem");
  // A SHA-1 digest has 20 bytes. Any other size means that the reference itself could not be read,
  // and the rest would test nothing.
  ASSERT_EQ(pinned.size(), 20u);
  run_coroutine([&] {
    TlsServer server("relay");
    std::string received;
    sched::Thread peer("peer", [&] {
      auto socket = server.accept();
      net::FramedStream frames(*socket);
      net::Packet request = frames.read();
      received.assign(reinterpret_cast<const char*>(request.data()), request.size());
      net::Packet answer;
      answer << "answer" << std::flush;
      frames.write(answer);
      // Ends with the client's close alert; destroying answers it.
      EXPECT_THROW(frames.read(), net::ConnectionClosed);
    });
    {
      // Awaited close: returns once the peer has answered the close alert.
      net::PinnedTlsSocket socket(server.endpoint(), pinned, sched::duration_seconds(5));
      // Searching backwards from position 0 can match only at the start, so this compares a prefix
      // and leaves the varying port open.
      EXPECT_EQ(socket.stringify().rfind("TlsSocket(127.0.0.1:", 0), 0u) << socket.stringify();
      net::FramedStream frames(socket);
      net::Packet request;
      request << "request" << std::flush;
      frames.write(request);
      net::Packet answer = frames.read();
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer.data()), answer.size()), "answer");
    }
    // The peer's thread writes received, so it is read only after this wait.
    sched::wait(peer);
    EXPECT_EQ(received, "request");
  });
}

TEST(PinnedTlsSocket, RefusesAnyOtherFingerprintBeforeAnyData) {
  const auto pinned = fingerprint_of("relay.pem");
  ASSERT_EQ(pinned.size(), 20u);
  // One bit is changed in the first byte and one in the last, so a comparison that skips either
  // end would accept a wrong certificate.
  auto flipped_first = pinned, flipped_last = pinned;
  flipped_first[0] ^= 1;
  flipped_last[19] ^= 0x80;
  const struct {
    net::PinnedTlsSocket::Fingerprint expected;
    const char* detail;
  } rows[] = {
      {flipped_first, "differs"},
      {flipped_last, "differs"},
      {{}, "length"},
      {net::PinnedTlsSocket::Fingerprint(pinned.begin(), pinned.end() - 1), "length"},
      {fingerprint_of("other.pem"), "differs"},
  };
  run_coroutine([&] {
    TlsServer server("relay");
    for (const auto& row : rows) {
      std::string peer_saw;
      bool close_alert = false;
      sched::Thread peer("peer", [&] {
        auto socket = server.accept();
        // The refused client cut the connection: no bytes, no close alert
        // (how the cut shows depends on what the server was sending).
        try {
          // A refused client must send no application data, so any byte that arrives here is
          // recorded as a failure.
          socket->read_some(1, sched::duration_seconds(5));
          peer_saw = "data";
        } catch (const net::ConnectionClosed&) {
          peer_saw = "end";
        }
        // OpenSSL sets this flag when a close alert has come in, which tells an orderly close from
        // a cut connection.
        close_alert = SSL_get_shutdown(socket->socket().native_handle()) & SSL_RECEIVED_SHUTDOWN;
        // The client is already gone, so the destructor should not wait for it to answer a close
        // alert.
        socket->background_shutdown = true;
      });
      try {
        net::PinnedTlsSocket socket(server.endpoint(), row.expected, sched::duration_seconds(5));
        socket.background_shutdown = true;
        ADD_FAILURE() << "accepted a wrong fingerprint";
      } catch (const net::FingerprintError& error) {
        EXPECT_NE(std::string(error.what()).find(row.detail), std::string::npos) << error.what();
      }
      // Both results are written by the peer's thread, and the next row reuses the same server.
      sched::wait(peer);
      EXPECT_EQ(peer_saw, "end");
      EXPECT_FALSE(close_alert) << "a close alert reached the refused peer";
    }
  });
}

TEST(TlsSocket, HandshakeTimeoutLeavesNothingBehind) {
  run_coroutine([] {
    TlsServer server("relay");
    std::unique_ptr<sched::TCPSocket> silent;
    // Completes the connection but leaves the handshake unanswered, so the client's 200 ms run
    // out.
    sched::Thread peer("peer", [&] { silent = server.accept_tcp(); });
    EXPECT_THROW(net::TlsSocket(server.endpoint(), sched::duration_milliseconds(200)),
                 net::TimeoutError);
    sched::wait(peer);
    // The client's side is closed: the silent peer sees the end.
    char byte;
    std::size_t got = 0;
    try {
      // Counts what the client had sent and leaves the loop only when the connection ends. A
      // socket left open by the client would raise a timeout instead, which is not caught here.
      for (;;) got += silent->read_some(vimo::WeakBuffer(&byte, 1), sched::duration_seconds(5));
    } catch (const net::ConnectionClosed&) {
    }
    EXPECT_GT(got, 0u);  // the client hello came, then the end
  });
}

TEST(TlsSocket, BackgroundCloseReturnsAtOnceAndCutsASilentPeerAtTheDeadline) {
  run_coroutine([] {
    TlsServer server("relay");
    bool client_gone = false;
    bool gone_before_peer_read = false;
    // Keeps the client from closing before the server has finished its handshake.
    sched::Barrier accepted("accepted");
    std::string outcome;
    sched::Thread peer("peer", [&] {
      auto socket = server.accept();
      accepted.open();
      // Silent until the client's socket object is gone: the close alert
      // stays unanswered, and the deadline cuts the TCP connection.
      while (!client_gone) sched::sleep(sched::duration_milliseconds(10));
      gone_before_peer_read = true;
      // Twice the client's limit of 200 ms, so the deadline has passed before the peer reads for
      // the first time.
      sched::sleep(sched::duration_milliseconds(400));
      try {
        for (;;) socket->read_some(1, sched::duration_seconds(5));
      } catch (const net::ConnectionClosed&) {
        outcome = "ended";
      }
      socket->background_shutdown = true;
    });
    {
      net::TlsSocket socket(server.endpoint(), sched::duration_milliseconds(200));
      socket.background_shutdown = true;
      // The block ends right after this, and with it the socket; in background mode its destructor
      // leaves the closing to continue elsewhere.
      accepted.wait();
    }
    // Set only after the destructor has returned. The peer does not read before it sees this, so a
    // prompt close cannot have relied on its answer.
    client_gone = true;
    sched::wait(peer);
    EXPECT_TRUE(gone_before_peer_read);
    EXPECT_EQ(outcome, "ended");
  });
}

// A client whose close alert the peer never answers; `close` runs while
// the peer is silent, and the peer ends its side once `close` returned.
template <class Close>
void with_silent_peer(Close close) {
  // Takes the socket by reference to its pointer, so close can destroy it. It has to: the peer's
  // reads end with ConnectionClosed only when the client's side is gone.
  run_coroutine([&] {
    TlsServer server("relay");
    sched::Barrier accepted("accepted");
    sched::Barrier client_closed("client closed");
    std::string peer_saw;
    sched::Thread peer("peer", [&] {
      auto socket = server.accept();
      accepted.open();
      // Never reads while the client closes, so its close alert stays
      // unanswered.
      client_closed.wait();
      try {
        for (;;) socket->read_some(1, sched::duration_seconds(5));
      } catch (const net::ConnectionClosed&) {
        peer_saw = "end";
      }
      socket->background_shutdown = true;
    });
    // Built without a time limit, so what bounds the closing is left to the close function.
    auto socket = std::make_unique<net::TlsSocket>(server.endpoint());
    accepted.wait();
    close(socket);
    // Opened only after close has returned, so its return cannot have depended on the peer
    // reading.
    client_closed.open();
    sched::wait(peer);
    EXPECT_EQ(peer_saw, "end");
  });
}

TEST(TlsSocket, CloseWithoutATimeLimitEndsWhenThePeerNeverAnswers) {
  const auto limit = std::chrono::milliseconds(300);
  with_silent_peer([&](std::unique_ptr<net::TlsSocket>& socket) {
    // With no timeout on the socket, close_time is the only limit that can end the wait.
    EXPECT_FALSE(socket->timeout());
    socket->close_time = limit;
    const auto start = std::chrono::steady_clock::now();
    socket.reset();  // waits for the answer until the close limit
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the close did wait for an answer, and the upper one, 3300 ms,
    // that it gave up; the three seconds of slack allow for a busy machine.
    EXPECT_GE(elapsed, limit);
    EXPECT_LT(elapsed, limit + std::chrono::seconds(3));
  });
}

TEST(TlsSocket, AnyFailureWhileClosingIsLoggedAndTheSocketStillGoes) {
  with_silent_peer([&](std::unique_ptr<net::TlsSocket>& socket) {
    socket->close_time = std::chrono::milliseconds(200);
    // An error of no class of ours reaches the closing coroutine while it
    // waits for the close: the destructor must neither throw nor abort.
    sched::Thread& closing = *sched::scheduler().current();
    // Gets its turn while the thread below waits inside reset, so the error arrives in the middle
    // of the close.
    sched::Thread intruder("intruder", [&] {
      closing.raise(std::make_exception_ptr(std::logic_error("not one of ours")));
    });
    socket.reset();
    // Reaching this line is the main result: an exception leaving the destructor would have ended
    // the program.
    EXPECT_FALSE(socket);
    sched::wait(intruder);
  });
}

}  // namespace
