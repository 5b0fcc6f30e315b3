/*
 * Drives sched::TCPSocket, name resolution and accepting over real loopback connections. Most
 * tests open a Listener inside a coroutine, let serve() accept in the background and run a chosen
 * behaviour per connection, then act as the client in the test's own coroutine. Failures are
 * compared as class names through failure_of(). The server loop has no end of its own, so tests
 * that use serve() finish with terminate_now() on its scope, and the listener is declared before
 * the scope that refers to it.
 */
#include "sched/io/tcp_socket.hh"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/socket_base.hpp>

#include "sched/core/scheduler.hh"
#include "sched/core/wait.hh"
#include "sched/io/accept_operation.hh"
#include "sched/io/resolve.hh"
#include "sched/limits.hh"
#include "sched/net/errors.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/scope.hh"
#include "sched/tests/helpers.hh"

namespace {

using boost::asio::ip::tcp;
using sched::duration_milliseconds;
using sched::testing::run_coroutine;

// A listening socket on a free loopback port of the running scheduler.
struct Listener {
  // Port 0 lets the system pick a free port, so clients must ask endpoint() for the real one. The
  // acceptor belongs to the current scheduler's io_service, so a Listener is made inside a running
  // coroutine.
  explicit Listener(int backlog = boost::asio::socket_base::max_listen_connections,
                    const tcp::endpoint& at = {boost::asio::ip::address_v4::loopback(), 0})
      : acceptor(sched::scheduler().io_service()) {
    acceptor.open(at.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(at);
    acceptor.listen(backlog);
  }
  tcp::endpoint endpoint() const { return acceptor.local_endpoint(); }
  // Blocks the calling coroutine until a connection arrives. The operation works on peer and
  // *socket by reference, so both must stay in place until run() returns; after that the socket is
  // moved into the result.
  std::unique_ptr<sched::TCPSocket> accept() {
    auto socket = sched::make_socket(sched::scheduler().io_service());
    tcp::endpoint peer;
    sched::AcceptOperation op(acceptor, peer, *socket);
    op.run();
    return std::make_unique<sched::TCPSocket>(std::move(socket), peer);
  }
  tcp::acceptor acceptor;
};

// What a test server does with each connection it accepts.
using Behaviour = std::function<void(sched::TCPSocket&)>;

// Has no exit of its own: it ends when read_some or write throws, be it because the client has
// gone or because the coroutine is terminated.
void echo(sched::TCPSocket& s) {
  char data[256];
  for (;;) {
    std::size_t n = s.read_some(vimo::WeakBuffer(data, sizeof data), {});
    s.write(vimo::ReadOnlyWeakBuffer(data, static_cast<vimo::Buffer::Size>(n)));
  }
}
void close_at_once(sched::TCPSocket& s) { s.close(); }
// Lingering for zero seconds makes the close drop the connection with a reset instead of the
// normal orderly end, so the client meets a different system error than with close_at_once.
void reset(sched::TCPSocket& s) {
  s.layer().set_option(boost::asio::socket_base::linger(true, 0));
  s.abort();
}
// Sleeps far longer than the read limits its clients use. The connection stays open meanwhile, and
// terminating the scope cuts the sleep short.
void stay_silent(sched::TCPSocket&) { sched::sleep(sched::duration_seconds(30)); }

// Runs `behaviour` for every connection until the scope ends.
void serve(sched::Scope& scope, Listener& listener, Behaviour behaviour) {
  // The coroutine outlives this call, so behaviour is copied, while scope and listener are
  // references that must stay valid until the scope has ended.
  scope.run_background("server", [&scope, &listener, behaviour] {
    for (;;) {
      std::shared_ptr<sched::TCPSocket> s = listener.accept();
      // The copied shared_ptr keeps the connection's socket alive after the loop moves on to its
      // next accept.
      scope.run_background("connection", [s, behaviour] {
        // A client that closes or resets is a normal end for a server here, so network errors stop
        // this connection alone. Other exceptions pass through.
        try {
          behaviour(*s);
        } catch (const net::Error&) {
        }
      });
    }
  });
}

// Turns the outcome of an action into a class name that a table can hold, with "none" for a normal
// return. It catches whatever is thrown, so the action's remaining steps are skipped but the test
// goes on.
std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    return sched::testing::net_failure_class(std::current_exception());
  }
  return "none";
}

// The action writes and then reads, and the expected name covers whichever step fails. With a
// closing or resetting server the write may still succeed and the read report the end; both must
// give ConnectionClosed. The silent server takes the bytes, so the read's 100 ms limit passes
// instead.
TEST(TCPSocket, LoopbackServersAndTheErrorsTheyCause) {
  const struct {
    const char* name;
    Behaviour server;
    const char* expected;
  } rows[] = {
      {"echo", echo, "none"},
      {"accept then close", close_at_once, "ConnectionClosed"},
      {"close with reset", reset, "ConnectionClosed"},
      {"accept and stay silent", stay_silent, "TimeoutError"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    run_coroutine([&] {
      Listener listener;
      sched::Scope scope;
      serve(scope, listener, row.server);
      sched::TCPSocket client(listener.endpoint(), duration_milliseconds(2000));
      // The reply is compared inside the action because it is filled only if read() returns; in
      // the failing rows an exception skips the comparison.
      EXPECT_EQ(failure_of([&] {
                  client.write(vimo::ReadOnlyWeakBuffer("ping"));
                  char reply[4];
                  client.read(vimo::WeakBuffer(reply, 4), duration_milliseconds(100));
                  EXPECT_EQ(std::string(reply, 4), "ping");
                }),
                row.expected);
      scope.terminate_now();
    });
  }
}

TEST(TCPSocket, ConnectFailures) {
  run_coroutine([] {
    // A port nobody listens on refuses at once.
    tcp::endpoint refused;
    { refused = Listener().endpoint(); }
    // The temporary Listener is destroyed at the end of its statement, which closes the port but
    // leaves its number known.
    EXPECT_EQ(failure_of([&] { sched::TCPSocket s(refused, duration_milliseconds(2000)); }),
              "Error");

    // A listener that never accepts: once its queue is full, connects hang
    // until the time limit.
    Listener full(0);
    // Keeps the successful connections open, so their places in the queue stay taken.
    std::vector<std::unique_ptr<sched::TCPSocket>> queued;
    std::string failure = "none";
    // How many connections a backlog of 0 still admits depends on the system, so connects are
    // tried until one fails. With 16 tries of 100 ms each this takes at most about 1.6 seconds of
    // waiting.
    for (int i = 0; i < 16 && failure == "none"; ++i) {
      failure = failure_of([&] {
        queued.push_back(
            std::make_unique<sched::TCPSocket>(full.endpoint(), duration_milliseconds(100)));
      });
    }
    EXPECT_EQ(failure, "TimeoutError");
  });
}

// A read that times out ends the whole connection, not just itself. The reader sees TimeoutError,
// while the write pending in the other coroutine sees ConnectionClosed.
TEST(TCPSocket, TimedOutReadFailsTheWriteOfAnotherCoroutine) {
  run_coroutine([] {
    Listener listener;
    sched::Scope scope;
    serve(scope, listener, stay_silent);
    sched::TCPSocket client(listener.endpoint());
    std::string write_failure;
    // Separate from the server's scope so that it can be waited for: the server's coroutines do
    // not end by themselves.
    sched::Scope writers;
    writers.run_background("writer", [&] {
      // Far more than the socket buffers hold, so the write stays pending.
      std::string big(64 * 1024 * 1024, 'x');
      write_failure = failure_of([&] { client.write(vimo::ReadOnlyWeakBuffer(big)); });
    });
    // Gives the writer its turn, so that its write is already under way when the read below starts
    // its 50 ms.
    sched::testing::let_others_run();
    char byte;
    EXPECT_EQ(
        failure_of([&] { client.read(vimo::WeakBuffer(&byte, 1), duration_milliseconds(50)); }),
        "TimeoutError");
    // write_failure is set when the writer's action ends, so it may be read only after this wait.
    sched::wait(writers);
    EXPECT_EQ(write_failure, "ConnectionClosed");
    scope.terminate_now();
  });
}

// Writes from the pool to peers that stop reading give their threads back
// while they wait for room: as many of them as the pool has threads hold
// up no other write, and each ends with net::TimeoutError, the socket
// aborted, once its write limit passes without the peer taking a byte.
TEST(TCPSocket, PoolWritesToPeersThatStopReadingHoldNoThread) {
  run_coroutine([] {
    Listener listener;
    // More than the system's buffers of a loopback connection hold.
    auto big = std::make_shared<const std::string>(32 * 1024 * 1024, 'x');
    const vimo::ReadOnlyWeakBuffer body(*big);
    const std::size_t stalled = sched::limits::background_threads;
    std::vector<std::unique_ptr<sched::TCPSocket>> clients, accepted;
    // Makes one connection more than there are stalled writes. If the pool had 4 threads, indices
    // 0 to 3 would stall and index 4 would be the peer that reads.
    for (std::size_t i = 0; i <= stalled; ++i) {
      // Connecting and accepting each block their coroutine, so they run side by side. Waiting for
      // dial before the next round keeps clients[i] and accepted[i] the two ends of one
      // connection.
      sched::Thread dial("dial", [&] {
        clients.push_back(std::make_unique<sched::TCPSocket>(listener.endpoint()));
      });
      accepted.push_back(listener.accept());
      sched::wait(dial);
    }
    sched::Scope writers;
    std::vector<std::string> failures(stalled, "pending");
    sched::Barrier first_ended("first stalled write ended");
    for (std::size_t i = 0; i < stalled; ++i) {
      // Only the first write may run out of time during the test: 600 seconds is well beyond the
      // 120 second waits below.
      clients[i]->write_limit(i == 0 ? sched::duration_milliseconds(500)
                                     : sched::duration_seconds(600));
      // The index is captured by value because the loop variable has moved on by the time the
      // coroutine uses it.
      writers.run_background("stalled", [&, i] {
        failures[i] = failure_of([&] {
          EXPECT_TRUE(clients[i]->write_from_pool(vimo::ReadOnlyWeakBuffer(), body, big));
        });
        // Opened after failures[0] has been stored, so whoever waits for the barrier can read the
        // result.
        if (i == 0) first_ended.open();
      });
    }
    // The last peer reads everything: its write goes through meanwhile.
    sched::TCPSocket& reader = *accepted[stalled];
    std::size_t got = 0;
    sched::Thread reading("reading", [&] {
      // Room for 1 MiB at a time, so the 32 MiB take at least 32 reads.
      std::vector<char> area(1 << 20);
      while (got < big->size())
        got += reader.read_some(vimo::WeakBuffer(area.data(), area.size()), {});
    });
    sched::Thread writing("writing", [&] {
      clients[stalled]->write_limit(sched::duration_seconds(600));
      EXPECT_TRUE(clients[stalled]->write_from_pool(vimo::ReadOnlyWeakBuffer(), body, big));
    });
    // The stalled writes are still pending here, so this write can finish only if they leave a
    // pool thread free for it.
    ASSERT_TRUE(sched::wait_for(writing, sched::duration_seconds(120)))
        << "the pool is held by the writes that cannot go on";
    EXPECT_EQ(writing.exception(), nullptr);
    sched::wait(reading);
    EXPECT_EQ(got, big->size());
    // The short limit passed for the first stalled write, and for none other.
    ASSERT_TRUE(sched::wait_for(first_ended, sched::duration_seconds(120)));
    EXPECT_EQ(failures[0], "TimeoutError");
    EXPECT_FALSE(clients[0]->layer().is_open());
    // Must be checked before the aborts on the next line, which are what ends these writes. After
    // the wait for the writers none of them may still say "pending".
    for (std::size_t i = 1; i < stalled; ++i) EXPECT_EQ(failures[i], "pending") << i;
    for (std::size_t i = 1; i < stalled; ++i) clients[i]->abort();
    EXPECT_TRUE(sched::wait_for(writers, sched::duration_seconds(120)));
    for (std::size_t i = 1; i < stalled; ++i) EXPECT_NE(failures[i], "pending") << i;
  });
}

TEST(TCPSocket, ReadUntilLeavesTrailingBytesForNextRead) {
  run_coroutine([] {
    Listener listener;
    sched::Scope scope;
    serve(scope, listener, [](sched::TCPSocket& s) {
      s.write(vimo::ReadOnlyWeakBuffer("ab\ncd\nxyz"));
      // Keeps the connection open, so the client's reads are not mixed up with an end of stream.
      sched::sleep(sched::duration_seconds(30));
    });
    sched::TCPSocket client("127.0.0.1", listener.endpoint().port(), duration_milliseconds(2000));
    // Wait until everything arrived, so the read-until gets it in one go.
    sched::sleep(duration_milliseconds(20));
    vimo::Buffer line = client.read_until("\n", duration_milliseconds(1000));
    EXPECT_EQ(line.string(), "ab\n");
    // A delimiter already received is served at once, whatever the limit.
    EXPECT_EQ(client.read_until("\n", sched::Duration::zero()).string(), "cd\n");
    // Nine bytes were sent and the two lines took three each, which leaves "xyz". The reads below
    // take two of them and then one.
    EXPECT_EQ(client.buffered(), 3u);
    char rest[2];
    // Served from the receive buffer: with no limit a socket read would hang.
    EXPECT_EQ(client.read(vimo::WeakBuffer(rest, 2), duration_milliseconds(1)), 2u);
    EXPECT_EQ(std::string(rest, 2), "xy");
    char more[10];
    // There is room for ten bytes but one is left: read_some returns what it has instead of
    // waiting to fill the area.
    EXPECT_EQ(client.read_some(vimo::WeakBuffer(more, 10), {}), 1u);
    EXPECT_EQ(more[0], 'z');
    scope.terminate_now();
  });
}

// Reading up to ":" takes "k:" and may leave "abc" buffered. The ten bytes asked for next are then
// those 3 plus 7 from the socket, in that order.
TEST(TCPSocket, ReadCombinesBufferedBytesWithSocketBytes) {
  run_coroutine([] {
    Listener listener;
    sched::Scope scope;
    serve(scope, listener, [](sched::TCPSocket& s) {
      s.write(vimo::ReadOnlyWeakBuffer("k:abc"));
      // Sets the two writes apart in time, so the second is not received together with the first.
      sched::sleep(duration_milliseconds(20));
      s.write(vimo::ReadOnlyWeakBuffer("defghij"));
      sched::sleep(sched::duration_seconds(30));
    });
    sched::TCPSocket client(listener.endpoint());
    EXPECT_EQ(client.read_until(":", {}).string(), "k:");
    char data[10];
    EXPECT_EQ(client.read(vimo::WeakBuffer(data, 10), duration_milliseconds(2000)), 10u);
    EXPECT_EQ(std::string(data, 10), "abcdefghij");
    scope.terminate_now();
  });
}

TEST(TCPSocket, StreamFaceAndPrintingAndClosingTwice) {
  run_coroutine([] {
    Listener listener;
    sched::Scope scope;
    serve(scope, listener, echo);
    sched::TCPSocket client(listener.endpoint());
    // std::endl flushes the line to the server. Its newline comes back with the echo and marks the
    // end of "world"; without it the second extraction would go on waiting for more bytes.
    client << "hello world" << std::endl;
    std::string a, b;
    client >> a >> b;
    EXPECT_EQ(a + " " + b, "hello world");
    EXPECT_EQ(client.stringify(), "TCPSocket(" + listener.endpoint().address().to_string() + ":" +
                                      std::to_string(listener.endpoint().port()) + ")");
    client.close();
    // A second close must do nothing, and a read afterwards reports SocketNotOpen rather than
    // ConnectionClosed.
    client.close();
    char byte;
    EXPECT_EQ(failure_of([&] { client.read(vimo::WeakBuffer(&byte, 1), {}); }), "SocketNotOpen");
    scope.terminate_now();
  });
}

// Writes and reads of an area or more bypass the stream's areas: the bytes
// still come in order, after those buffered before them and before those
// buffered after.
TEST(TCPSocket, StreamFaceMixesSmallAndLargeTransfersInOrder) {
  std::string big(300 * 1024, '\0');
  // The i * 7 part alone would repeat after 256 bytes; adding i / 251 shifts the pattern, so
  // blocks that were swapped or lost show up. At i = 250 the byte is 1750 mod 256 = 214, and at i
  // = 251 it is 1758 mod 256 = 222, a step of 8 instead of 7.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  const std::string message = "abc" + big + "xyz";
  run_coroutine([&] {
    Listener listener;
    sched::Scope scope;
    // The server cuts the message as 3, large, 3 when reading but as 3 and the rest when writing,
    // and the client reads it back in one piece. Small and large transfers so meet in both
    // directions at different places.
    serve(scope, listener, [&](sched::TCPSocket& s) {
      std::string got(message.size(), '\0');
      // Going through the base reference selects the stream's read(), not the socket's own read()
      // that takes a buffer and a time limit.
      std::istream& in = s;
      in.read(&got[0], 3);
      in.read(&got[3], static_cast<std::streamsize>(big.size()));
      in.read(&got[3 + big.size()], 3);
      std::ostream& out = s;
      out.write(got.data(), 3);
      out.write(got.data() + 3, static_cast<std::streamsize>(got.size() - 3));
      out.flush();
      sched::sleep(sched::duration_seconds(30));
    });
    sched::TCPSocket client(listener.endpoint());
    std::ostream& out = client;
    out.write(message.data(), 3);
    out.write(message.data() + 3, static_cast<std::streamsize>(big.size()));
    out.write(message.data() + 3 + big.size(), 3);
    // Without the flush the last three bytes could stay in the stream's area, and the server would
    // wait for them before echoing anything.
    out.flush();
    std::string back(message.size(), '\0');
    std::istream& in = client;
    in.read(&back[0], static_cast<std::streamsize>(back.size()));
    EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(back.size()));
    EXPECT_TRUE(back == message);
    scope.terminate_now();
  });
}

// The socket is open but has no peer, so there is no connection to end; close() must still return
// without throwing.
TEST(TCPSocket, CloseOfNeverConnectedSocketSucceeds) {
  run_coroutine([] {
    auto raw = sched::make_socket(sched::scheduler().io_service());
    raw->open(tcp::v4());
    sched::TCPSocket s(std::move(raw), tcp::endpoint());
    s.close();
  });
}

TEST(Resolve, LocalhostReachesIPv4OnlyServer) {
  run_coroutine([] {
    Listener listener;
    sched::Scope scope;
    serve(scope, listener, echo);
    tcp::endpoint e = sched::resolve_tcp("localhost", "80", true);
    EXPECT_TRUE(e.address().is_v4());
    EXPECT_EQ(e.port(), 80);
    // The listener is bound to the IPv4 loopback address, while "localhost" may also stand for an
    // IPv6 one. Connecting by name must still reach it.
    sched::TCPSocket client("localhost", listener.endpoint().port(), duration_milliseconds(2000));
    client.write(vimo::ReadOnlyWeakBuffer("x"));
    char c;
    client.read(vimo::WeakBuffer(&c, 1), duration_milliseconds(2000));
    EXPECT_EQ(c, 'x');
    auto u = sched::resolve_udp("127.0.0.1", "53", true);
    EXPECT_EQ(u.port(), 53);
    EXPECT_THROW(sched::resolve_tcp("127.0.0.1", "no-such-service-name", true),
                 net::ResolutionError);
    scope.terminate_now();
  });
}

TEST(Resolve, AbortByAnotherCoroutineIsNoSuccess) {
  sched::Scheduler scheduler;
  // Points at an operation on the resolver's stack, so it is valid only while that coroutine is
  // inside run(); it is cleared before the operation goes away.
  sched::ResolveOperation<tcp>* running = nullptr;
  bool aborted = false;
  // Both start in the same pass, before any completion is delivered.
  sched::Thread resolver(
      scheduler, "resolver",
      [&] {
        sched::ResolveOperation<tcp> op("localhost", "80", true);
        running = &op;
        op.run();
        aborted = op.aborted();
        running = nullptr;
      },
      false);
  sched::Thread aborter(
      scheduler, "aborter",
      [&] {
        // Relies on the resolver being started first, so that it has published its operation and
        // is waiting.
        ASSERT_NE(running, nullptr);
        running->abort();
      },
      false);
  scheduler.run();
  EXPECT_TRUE(aborted);
}

TEST(Resolve, TerminatedWhileResolvingLeavesNothingBehind) {
  run_coroutine([] {
    sched::Scope scope;
    scope.run_background("resolver", [] { sched::resolve_tcp("localhost", "80", true); });
    // Terminated while the look-up is in flight.
    scope.terminate_now();
  });
}

TEST(AcceptOperation, TerminatedAcceptWaitsForItsCompletion) {
  run_coroutine([] {
    Listener listener;
    bool accepted = false;
    {
      sched::Scope scope;
      scope.run_background("acceptor", [&] {
        listener.accept();
        accepted = true;
      });
      // Lets the acceptor reach its accept, so that the termination hits an operation in progress.
      sched::testing::let_others_run();
      scope.terminate_now();
    }
    EXPECT_FALSE(accepted);
    // The listener is still good for the next accept.
    sched::Scope scope;
    // An accept left behind by the terminated coroutine could take this client's connection, and
    // no echo would come back.
    serve(scope, listener, echo);
    sched::TCPSocket client(listener.endpoint(), duration_milliseconds(2000));
    client.write(vimo::ReadOnlyWeakBuffer("y"));
    char c;
    client.read(vimo::WeakBuffer(&c, 1), duration_milliseconds(2000));
    EXPECT_EQ(c, 'y');
    scope.terminate_now();
  });
}

TEST(AcceptOperation, AbortFromAnotherCoroutineRecordsNothing) {
  run_coroutine([] {
    Listener listener;
    auto socket = sched::make_socket(sched::scheduler().io_service());
    tcp::endpoint peer;
    sched::AcceptOperation op(listener.acceptor, peer, *socket);
    sched::Scope scope;
    scope.run_background("aborter", [&] { op.abort(); });
    // run() returns true after an abort as well, so aborted() is what tells an abandoned accept
    // from a finished one. The socket must not have been opened.
    EXPECT_TRUE(op.run());
    EXPECT_TRUE(op.aborted());
    EXPECT_FALSE(socket->is_open());
  });
}

}  // namespace
