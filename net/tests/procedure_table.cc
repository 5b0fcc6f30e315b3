/*
 * Drives procedure tables at the two ends of a MuxPair and checks both the bytes they exchange and
 * the way their serving loops end. Calls are matched by number, which follows from the order of
 * the add calls, so a test registers the same list on both tables before it sets handlers on the
 * serving one. The loop runs in a sched::Thread of its own while the test body calls from the
 * other end. Most loops end when the left end is closed, some by a final call or by termination,
 * and the test waits for the loop before it reads what the loop left behind.
 */
#include "net/procedures/procedure_table.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/raw_form.hh"
#include "net/framing/frame_error.hh"
#include "net/tests/mux_pair.hh"
#include "sched/core/wait.hh"
#include "sched/sync/barrier.hh"
#include "sched/sync/scope.hh"
#include "sched/sync/signal.hh"
#include "sched/tests/helpers.hh"
#include "vimo/lifetime/finally.hh"
#include "vimo/serialization/binary/file_set_form.hh"
#include "vimo/serialization/binary/standard_forms.hh"
#include "vimo/tests/serialization/binary/stream_helpers.hh"

namespace {

using binary_test::bytes;
using binary_test::hex;
using net_test::MuxPair;
using net_test::packet_of;
using net_test::rest_of;
using sched::testing::run_coroutine;

// Sends `request_hex` as a request on a new channel; the reply, in hex.
std::string raw_call(net::ChannelMux& mux, const std::string& request_hex) {
  // Opens a channel of its own for this one call and bypasses the caller's table, so a request may
  // be malformed or carry a number nobody registered.
  net::Channel channel(mux);
  net::Packet request = packet_of(bytes(request_hex));
  channel.send(request);
  net::Packet reply = channel.read();
  // Comparing the whole rest of the packet means that surplus bytes in a reply fail a test just as
  // wrong ones do.
  return hex(rest_of(reply));
}

// The failure reply's parts: status, message, frame count, nothing after.
struct Failure {
  // The start values differ from what the tests expect (0, 0 and false), so a field that was not
  // filled in cannot pass for a good one.
  std::uint8_t status = 9;
  std::string message;
  std::uint16_t frames = 9;
  bool rest = true;
};
// Reads the fields in wire order, since nothing in the reply marks where one ends but the sizes
// themselves. The final peek only looks for a surplus byte; at the end of the reply it yields EOF
// and rest becomes false.
Failure failure_of(const std::string& reply_hex) {
  std::istringstream in(bytes(reply_hex));
  vimo::serialization::BinaryReader reader(in);
  Failure f;
  reader.read(f.status);
  reader.read(f.message);
  reader.read(f.frames);
  f.rest = in.peek() != EOF;
  return f;
}

// A serving table on the right end with one procedure of each signature
// the peer protocol uses, numbered 0 to 11 (the last answering in the
// binary form it made itself), and a caller table on the left
// end with the same registrations and no handlers.
struct Served {
  // Handlers capture this, so the object has to stay in place and outlive the thread that runs the
  // server's loop. The tests get this by declaring it before that thread.
  explicit Served(MuxPair& pair) : server(*pair.right, "server"), client(*pair.left, "client") {
    for (net::ProcedureTable* t : {&server, &client}) {
      // The order of these add calls is the numbering that the request bytes below rely on: size
      // is 0, done is 4, fail is 9 and raw list is 11. A procedure inserted in the middle would
      // shift the numbers after it and break the hex rows and the numbers given to
      // RemoteProcedure.
      auto size = t->add<std::uint64_t, std::uint32_t>("size");
      auto text = t->add<std::string, std::uint32_t>("text");
      auto block = t->add<crypto::Bytes, std::uint32_t, std::uint64_t, std::uint64_t>("block");
      auto block4 =
          t->add<crypto::Bytes, std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t>(
              "block4");
      auto done = t->add<void>("done");
      auto progress = t->add<void, std::uint64_t>("progress");
      auto count = t->add<std::uint64_t>("count");
      auto version = t->add<vimo::Version>("version");
      auto list = t->add<vimo::serialization::PairList>("list");
      auto fail = t->add<std::uint64_t>("fail");
      auto unserved = t->add<void>("unserved");
      auto raw_list = t->add<vimo::serialization::PairList>("raw list");
      // The caller's table stops here: it needs the registrations for the numbers and signatures,
      // but no handlers.
      if (t != &server) continue;
      // The factor copies the argument into both halves of the result: 7 gives 0x0000000700000007,
      // sent as 07 00 00 00 07 00 00 00. A result cut to 32 bits would show.
      size.set_handler([](std::uint32_t i) { return std::uint64_t{i} * 0x100000001; });
      text.set_handler([](std::uint32_t i) { return std::string(i, 'a'); });
      // The offset picks the fill character and the count its length, so offset 2 with count 3
      // gives "222", the 32 32 32 at the end of the expected reply. Swapped arguments would give
      // "33" instead.
      block.set_handler([](std::uint32_t, std::uint64_t offset, std::uint64_t n) {
        return crypto::Bytes(vimo::Buffer(std::string(n, char('0' + offset)).data(), n));
      });
      // Shares its field with progress below, so whichever of the two is called last decides the
      // value. In the wire test this one stores 9 and progress then stores 11.
      block4.set_handler([this](std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t ack) {
        acknowledged = ack;
        return crypto::Bytes();
      });
      done.set_handler([this] { ++finished; });
      progress.set_handler([this](std::uint64_t n) { acknowledged = n; });
      count.set_handler([] { return std::uint64_t{3}; });
      version.set_handler([] { return vimo::Version(0, 9, 40); });
      list.set_handler([] { return vimo::serialization::PairList{{"a/b", 5}, {"c", 0}}; });
      // Throws the library's own error type, so the reply's message and its frame count can both
      // be checked against a known source.
      fail.set_handler([]() -> std::uint64_t { throw vimo::Error("disk on fire"); });
      (void)unserved;
      // Builds the complete reply itself. The wire test expects the same bytes from it as from the
      // ordinary list procedure, which holds only if both ways of answering agree on the format.
      raw_list.set_raw_handler([] {
        net::Packet answer;
        {
          vimo::serialization::BinaryWriter writer(answer);
          // The status has to be written here, ahead of the result, because a raw answer carries
          // its own; the expected reply has just one leading 01.
          writer.write(net::answer_success);
          writer.write_object(vimo::serialization::PairList{{"a/b", 5}, {"c", 0}});
        }
        // Comes after the inner block, so the writer is already gone when the packet is flushed
        // and then moved into the result.
        answer.flush();
        return net::RawResult{std::move(answer), 1};
      });
    }
  }
  net::ProcedureTable server;
  net::ProcedureTable client;
  // Last value received by block4 as its fourth argument, or by progress.
  std::uint64_t acknowledged = 0;
  int finished = 0;
};

TEST(ProcedureTable, RequestsAndRepliesOnTheWire) {
  run_coroutine([] {
    MuxPair pair;
    Served served(pair);
    // The loop needs its own thread because raw_call waits for a reply in this one; run here, it
    // would leave nobody to send requests.
    sched::Thread serving("serve", [&] { served.server.run(); });
    // A request is the procedure number in four bytes, low byte first, followed by the arguments.
    // A successful reply is the status 01 followed by the result, and a procedure without a result
    // still sends one byte, 2a.
    const struct {
      const char* what;
      const char* request;
      const char* reply;
    } rows[] = {
        {"u64 of a u32", "00 00 00 00 07 00 00 00", "01 07 00 00 00 07 00 00 00"},
        {"text of a u32", "01 00 00 00 02 00 00 00", "01 02 00 00 00 61 61"},
        {"bytes of three",
         "02 00 00 00 01 00 00 00 02 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00",
         "01 00 00 00 00 03 00 00 00 00 00 00 00 32 32 32"},
        {"bytes of four",
         "03 00 00 00 01 00 00 00 02 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 09 00 00 00 00 "
         "00 00 00",
         "01 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"no result", "04 00 00 00", "01 2a"},
        {"no result of a u64", "05 00 00 00 0b 00 00 00 00 00 00 00", "01 2a"},
        {"u64", "06 00 00 00", "01 03 00 00 00 00 00 00 00"},
        {"version", "07 00 00 00", "01 01 00 00 09 28"},
        {"pair list", "08 00 00 00",
         "01 02 00 00 00 03 00 00 00 61 2f 62 05 00 00 00 00 00 00 00 01 00 00 00 63 00 00 00 00 "
         "00 00 00 00"},
        {"pair list answered raw", "0b 00 00 00",
         "01 02 00 00 00 03 00 00 00 61 2f 62 05 00 00 00 00 00 00 00 01 00 00 00 63 00 00 00 00 "
         "00 00 00 00"},
    };
    // The rows share one connection and one server, so their order counts for the two checks after
    // the loop.
    for (const auto& row : rows)
      EXPECT_EQ(raw_call(*pair.left, row.request), row.reply) << row.what;
    // Exactly one row calls done, so a request served twice would show up here.
    EXPECT_EQ(served.finished, 1);
    // The argument 0b of the progress row is 11, and it has replaced the 9 that the four-argument
    // row stored earlier.
    EXPECT_EQ(served.acknowledged, 11u);
    // Closing the caller's end is what lets run return. Waiting for the thread first would hang,
    // as the loop would still expect further calls.
    pair.close_left();
    sched::wait(serving);
    // The peer's leaving counts as an ordinary end of serving and does not come out of run as an
    // error.
    EXPECT_EQ(serving.exception(), nullptr);
  });
}

TEST(ProcedureTable, FailuresAreAnsweredAndTheLoopGoesOn) {
  run_coroutine([] {
    MuxPair pair;
    Served served(pair);
    std::vector<std::string> hooked;
    sched::Thread serving("serve", [&] {
      // Keeps the text of each failure handed to the hook. The hook returns normally, which leaves
      // the loop running.
      served.server.run([&](std::exception_ptr e) { hooked.push_back(vimo::exception_string(e)); });
    });
    // The four rows fail at different stages: inside the handler, for want of a handler, at the
    // lookup of the number and while reading arguments. The number 63 is hexadecimal and the
    // message is searched for its decimal form, 99; the last row sends two of the four bytes of
    // its argument.
    const struct {
      const char* what;
      const char* request;
      const char* message_part;
    } rows[] = {
        {"a handler that throws", "09 00 00 00", "disk on fire"},
        {"a procedure without handler", "0a 00 00 00", "unserved"},
        {"an unknown number", "63 00 00 00", "99"},
        {"arguments cut short", "00 00 00 00 07 00", "truncated"},
    };
    for (const auto& row : rows) {
      Failure f = failure_of(raw_call(*pair.left, row.request));
      EXPECT_EQ(f.status, 0) << row.what;
      EXPECT_NE(f.message.find(row.message_part), std::string::npos)
          << row.what << ": " << f.message;
      // No stack frames go out with a failure, not even for the row whose handler throws a
      // vimo::Error.
      EXPECT_EQ(f.frames, 0) << row.what;
      EXPECT_FALSE(f.rest) << row.what;
    }
    // One entry per row: the hook is also told of the failures that happen before any handler
    // could run.
    EXPECT_EQ(hooked.size(), 4u);
    // Still serving.
    EXPECT_EQ(raw_call(*pair.left, "04 00 00 00"), "01 2a");
    pair.close_left();
    sched::wait(serving);
  });
}

TEST(ProcedureTable, CallsRaiseTheRemoteErrorWithItsText) {
  run_coroutine([] {
    MuxPair pair;
    Served served(pair);
    sched::Thread serving("serve", [&] { served.server.run(); });
    auto& t = served.client;
    // The number selects the procedure on the wire, so it has to equal the position in Served; the
    // template arguments have to match that registration too.
    auto size = net::RemoteProcedure<std::uint64_t, std::uint32_t>(0, "size", &t);
    // The server computes 2 * 0x100000001, so both halves of the answer hold 2.
    EXPECT_EQ(size.call(2), 0x200000002u);
    auto fail = net::RemoteProcedure<std::uint64_t>(9, "fail", &t);
    try {
      fail.call();
      // Reached only if the call returns, since without this line a missing error would let the
      // test pass in silence.
      ADD_FAILURE() << "no error";
    } catch (const net::ProtocolError& e) {
      EXPECT_NE(std::string(e.what()).find("disk on fire"), std::string::npos) << e.what();
      // An ASSERT and not an EXPECT, because the next lines dereference the inner error.
      ASSERT_NE(e.inner(), nullptr);
      // The inner error holds the remote text and nothing else, whereas the outer message is only
      // required to contain it.
      EXPECT_EQ(std::string(e.inner()->what()), "disk on fire");
      // The reply carried a frame count of 0, so there is nothing to rebuild a backtrace from.
      EXPECT_TRUE(e.inner()->backtrace().empty());
    }
    auto unserved = net::RemoteProcedure<void>(10, "unserved", &t);
    // To the caller a procedure without a handler looks like one that failed: both arrive as a
    // failure reply and raise the same type.
    EXPECT_THROW(unserved.call(), net::ProtocolError);
    auto version = net::RemoteProcedure<vimo::Version>(7, "version", &t);
    EXPECT_EQ(version.call(), vimo::Version(0, 9, 40));
    pair.close_left();
    sched::wait(serving);
  });
}

// The caller reads what the peer sends: any non-zero status is success, a
// failure's frames become the inner error's backtrace, a short reply is
// the reader's error.
TEST(ProcedureTable, CallerReadsRepliesAsSent) {
  run_coroutine([] {
    MuxPair pair;
    // Only the calling end has a table. The other end is driven by hand below, so it can send
    // replies that a serving table would not produce.
    net::ProcedureTable table(*pair.left);
    auto done = table.add<void>("done");
    auto count = table.add<std::uint64_t>("count");
    // Replies are used up in order, one per call. The first has status 2, which still counts as
    // success. The second is a failure with the text "bad" and one frame, whose symbol "f" and
    // offset 4 are checked below. The third claims success but has only two of the eight bytes of
    // its number.
    const std::vector<std::string> replies = {
        "02 2a",
        "00 03 00 00 00 62 61 64 01 00 01 00 00 00 66 01 00 00 00 67 01 00 00 00 68 10 00 00 00 "
        "04 00 00 00",
        "01 07 00",
    };
    sched::Thread peer("peer", [&] {
      for (const auto& reply : replies) {
        net::Channel channel = pair.right->accept();
        // Takes the request off the channel without looking at it; the script answers by position
        // and not by what was asked.
        channel.read();
        net::Packet p = packet_of(bytes(reply));
        channel.send(p);
      }
    });
    done.call();
    try {
      done.call();
      ADD_FAILURE() << "no error";
    } catch (const net::ProtocolError& e) {
      ASSERT_NE(e.inner(), nullptr);
      // The size is asserted before element 0 is read, as an empty backtrace would make that
      // access undefined.
      ASSERT_EQ(e.inner()->backtrace().size(), 1u);
      EXPECT_EQ(e.inner()->backtrace()[0].symbol, "f");
      EXPECT_EQ(e.inner()->backtrace()[0].offset, 4u);
    }
    EXPECT_THROW(count.call(), vimo::serialization::ShortReadError);
    // The peer ends by itself after its third reply, so the pair need not be closed first.
    sched::wait(peer);
  });
}

TEST(ProcedureTable, AFinalCallIsAnsweredThenTheLoopEnds) {
  run_coroutine([] {
    MuxPair pair;
    net::ProcedureTable server(*pair.right), client(*pair.left);
    for (auto* t : {&server, &client}) t->add<void>("last");
    // The temporary RemoteProcedure serves only to reach entry 0 of the server's table. The
    // handler outlives it, since the call below is answered by it.
    net::RemoteProcedure<void>(0, "last", &server).set_handler([] {
      throw net::FinalCallError("that was all");
    });
    // Set only when run comes back normally; an exception leaving run would skip the assignment.
    bool returned = false;
    sched::Thread serving("serve", [&] {
      server.run();
      returned = true;
    });
    EXPECT_THROW(net::RemoteProcedure<void>(0, "last", &client).call(), net::ProtocolError);
    // The left end is still open here, so it must be the final call that ended the loop and not a
    // closed connection.
    sched::wait(serving);
    EXPECT_TRUE(returned);
  });
}

TEST(ProcedureTable, ConcurrentServingAnswersAsHandlersFinish) {
  run_coroutine([] {
    MuxPair pair;
    net::ProcedureTable server(*pair.right), client(*pair.left);
    for (auto* t : {&server, &client}) {
      t->add<std::uint64_t>("slow");
      t->add<std::uint64_t>("quick");
      t->add<std::uint64_t>("failing");
    }
    sched::Signal release;
    // Holds its call open until the test signals, which makes the order of the answers independent
    // of timing.
    net::RemoteProcedure<std::uint64_t>(0, "slow", &server).set_handler([&] {
      sched::wait(release);
      return std::uint64_t{1};
    });
    net::RemoteProcedure<std::uint64_t>(1, "quick", &server).set_handler([] {
      return std::uint64_t{2};
    });
    net::RemoteProcedure<std::uint64_t>(2, "failing", &server).set_handler([]() -> std::uint64_t {
      throw std::runtime_error("no such value");
    });
    sched::Thread serving("serve", [&] { server.run_concurrently(); });
    // Records which call got its answer first; the numbers are the values the two procedures
    // return.
    std::vector<int> order;
    sched::Thread slow("slow", [&] {
      EXPECT_EQ(net::RemoteProcedure<std::uint64_t>(0, "slow", &client).call(), 1u);
      order.push_back(1);
    });
    // Gives the slow call its turn to go out before the quick one, so that the quick one really
    // overtakes it.
    sched::testing::let_others_run();
    // Would not return here if the loop served one call at a time, because the slow handler is
    // still waiting for a signal that comes further down.
    EXPECT_EQ(net::RemoteProcedure<std::uint64_t>(1, "quick", &client).call(), 2u);
    order.push_back(2);
    // A failure is answered and serving goes on.
    EXPECT_THROW(net::RemoteProcedure<std::uint64_t>(2, "failing", &client).call(),
                 net::ProtocolError);
    EXPECT_EQ(net::RemoteProcedure<std::uint64_t>(1, "quick", &client).call(), 2u);
    release.signal();
    sched::wait(slow);
    // Quick (2) stands before slow (1) although slow was sent first.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));

    // A call in progress when the peer goes gets no reply, and the loop
    // returns normally.
    sched::Thread stuck("stuck", [&] {
      EXPECT_ANY_THROW(net::RemoteProcedure<std::uint64_t>(0, "slow", &client).call());
    });
    // Two turns let the new call go out and reach its handler; if the pair were closed earlier,
    // the call might not be in progress at all.
    sched::testing::let_others_run();
    sched::testing::let_others_run();
    pair.close_left();
    sched::wait(serving);
    EXPECT_EQ(serving.exception(), nullptr);
    sched::wait(stuck);
  });
}

TEST(ProcedureTable, ConcurrentServingEndsAfterAFinalCall) {
  run_coroutine([] {
    MuxPair pair;
    net::ProcedureTable server(*pair.right), client(*pair.left);
    for (auto* t : {&server, &client}) {
      t->add<std::uint64_t>("slow");
      t->add<void>("ordinary");
      t->add<void>("final");
    }
    sched::Signal never;
    bool slow_ended = false;
    net::RemoteProcedure<std::uint64_t>(0, "slow", &server).set_handler([&] {
      // Runs when the handler's stack unwinds, also when the wait is ended from outside, so the
      // flag tells a terminated handler from an abandoned one.
      const vimo::Finally ended([&] { slow_ended = true; });
      sched::wait(never);
      return std::uint64_t{1};
    });
    net::RemoteProcedure<void>(1, "ordinary", &server).set_handler([] {
      throw std::runtime_error("answered, serving goes on");
    });
    net::RemoteProcedure<void>(2, "final", &server).set_handler([] {
      throw std::runtime_error("the file is gone");
    });
    // The hook turns one failure into the last one, as a sender does with
    // a file that cannot be read.
    sched::Thread serving("serve", [&] {
      // Returning from this hook keeps the loop going, while throwing FinalCallError makes the
      // current failure the last call. Only one text is singled out, so the ordinary failure
      // passes through unchanged.
      server.run_concurrently([](std::exception_ptr e) {
        try {
          // An exception_ptr can be inspected only by throwing it again; an error that is no
          // runtime_error would leave the hook as it is.
          std::rethrow_exception(e);
        } catch (const std::runtime_error& error) {
          if (std::string(error.what()) == "the file is gone")
            throw net::FinalCallError(error.what());
        }
      });
    });
    sched::Thread pending("pending", [&] {
      EXPECT_ANY_THROW(net::RemoteProcedure<std::uint64_t>(0, "slow", &client).call());
    });
    sched::testing::let_others_run();
    // Comes before the final call on purpose: it shows that a failure the hook lets pass does not
    // end the loop.
    EXPECT_THROW(net::RemoteProcedure<void>(1, "ordinary", &client).call(), net::ProtocolError);
    try {
      net::RemoteProcedure<void>(2, "final", &client).call();
      ADD_FAILURE() << "the final call was answered with success";
    } catch (const net::ProtocolError& e) {
      // The caller still receives the text of the failure, so the loop sends the answer before it
      // stops.
      EXPECT_NE(std::string(e.what()).find("the file is gone"), std::string::npos) << e.what();
    }
    // The loop returns with the call in progress terminated.
    sched::wait(serving);
    EXPECT_EQ(serving.exception(), nullptr);
    // Read straight after the loop has returned, so the handler must have unwound by then and not
    // some time later.
    EXPECT_TRUE(slow_ended);
    pair.close_left();
    sched::wait(pending);
  });
}

TEST(ProcedureTable, ConcurrentServingRunsAtMostItsLimitOfCalls) {
  run_coroutine([] {
    MuxPair pair;
    net::ProcedureTable server(*pair.right), client(*pair.left);
    for (auto* t : {&server, &client}) t->add<std::uint64_t>("held");
    sched::Signal release;
    std::size_t running = 0, most = 0;
    net::RemoteProcedure<std::uint64_t>(0, "held", &server).set_handler([&] {
      // Counts the call before the first wait, so the peak includes the call that has just
      // entered.
      most = std::max(most, ++running);
      sched::wait(release);
      --running;
      return std::uint64_t{7};
    });
    sched::Thread serving("serve", [&] { server.run_concurrently(); });
    // Eight calls more than may run at once, so that some must be held back.
    const std::size_t calls = net::limits::served_calls_max + 8;
    std::size_t answered = 0;
    sched::Scope callers;
    for (std::size_t i = 0; i < calls; ++i)
      callers.run_background("caller", [&] {
        EXPECT_EQ(net::RemoteProcedure<std::uint64_t>(0, "held", &client).call(), 7u);
        ++answered;
      });
    // Polls for about two seconds at least and then gives up, so a loop that starts too few calls
    // fails the check below instead of hanging.
    for (int pass = 0; pass < 2000 && running < net::limits::served_calls_max; ++pass)
      sched::sleep(std::chrono::milliseconds(1));
    // The others stay unaccepted while the limit is reached.
    sched::sleep(std::chrono::milliseconds(50));
    // The pause before this gave surplus calls time to start; a loop without the limit would by
    // now run eight more.
    EXPECT_EQ(running, net::limits::served_calls_max);
    // Signals repeatedly because the calls held back reach their wait only after earlier ones have
    // finished, and they need a signal of their own.
    while (answered < calls) {
      release.signal();
      sched::sleep(std::chrono::milliseconds(1));
    }
    // Checked again at the end, since calls that move up while others finish could also push the
    // count over the limit.
    EXPECT_EQ(most, net::limits::served_calls_max);
    pair.close_left();
    sched::wait(serving);
  });
}

TEST(ProcedureTable, TerminatedConcurrentServingEndsTheCallsInProgress) {
  run_coroutine([] {
    MuxPair pair;
    net::ProcedureTable server(*pair.right), client(*pair.left);
    for (auto* t : {&server, &client}) t->add<std::uint64_t>("held");
    sched::Signal never;
    int started = 0, ended = 0;
    net::RemoteProcedure<std::uint64_t>(0, "held", &server).set_handler([&] {
      ++started;
      // Raises the count on any way out of the handler. The wait is not signalled, so here that
      // way is termination.
      const vimo::Finally done([&] { ++ended; });
      sched::wait(never);
      return std::uint64_t{7};
    });
    sched::Thread serving("serve", [&] { server.run_concurrently(); });
    sched::Scope callers;
    for (int i = 0; i < 3; ++i)
      callers.run_background("caller", [&] {
        EXPECT_ANY_THROW(net::RemoteProcedure<std::uint64_t>(0, "held", &client).call());
      });
    for (int pass = 0; pass < 2000 && started < 3; ++pass)
      sched::sleep(std::chrono::milliseconds(1));
    // Without three calls in progress the check on ended would mean nothing, so the test stops
    // here.
    ASSERT_EQ(started, 3);
    // As when the transfer that serves is stopped: the calls end with it,
    // and what they touch as they end is still there.
    serving.terminate_now();
    // Nothing waits between the termination and this line: terminate_now has to return with the
    // handlers already unwound, since they refer to locals of this test.
    EXPECT_EQ(ended, 3);
    pair.close_left();
    sched::wait(callers);
  });
}

// A call has its limit from the moment it went out, whatever else the
// connection carries: a peer that keeps calling us (its keep-alive, as it
// were) yet holds one of our calls is given up at the call's limit. The
// clock of a call starts anew when a call sent before it is answered, so
// answers that come one after the other (a deep pipeline on a slow link)
// each get the whole limit.
TEST(ProcedureTable, ACallHasItsOwnLimitWhateverElseTheConnectionCarries) {
  // Long enough that the shares used below, 1500 ms and 1800 ms, stand well apart from the delays
  // of scheduling.
  constexpr auto limit = std::chrono::milliseconds(3000);
  run_coroutine([&] {
    MuxPair pair;
    net::ProcedureTable server(*pair.right, "server"), client(*pair.left, "client");
    for (auto* t : {&server, &client}) {
      t->add<std::uint64_t>("held");
      t->add<std::uint64_t>("ping");
      t->add<std::uint64_t, std::uint64_t>("later");
    }
    // Only the client's calls are under the test's limit; the pings run the other way, from the
    // server's table.
    client.set_call_limit(limit);
    sched::Signal never;
    net::RemoteProcedure<std::uint64_t>(0, "held", &server).set_handler([&]() -> std::uint64_t {
      sched::wait(never);
      return 0;
    });
    // The first is answered at half the limit; the second a little more
    // than half the limit after the first's answer is back: past its own
    // limit counted from its request, in time only because its clock
    // started anew with the first's answer.
    sched::Barrier first_arrived, first_back;
    net::RemoteProcedure<std::uint64_t, std::uint64_t>(2, "later", &server)
        .set_handler([&](std::uint64_t which) {
          if (which == 0) {
            first_arrived.open();
            // Answers after 1500 ms, half of the limit.
            sched::sleep(limit / 2);
          } else {
            // Ties the second delay to the moment the first answer is back at the caller. The
            // second call then takes about 1500 + 1800 = 3300 ms, over the limit of 3000, but only
            // 1800 ms from the restart of its clock.
            sched::wait(first_back);
            sched::sleep(limit * 6 / 10);
          }
          return which;
        });
    net::RemoteProcedure<std::uint64_t>(1, "ping", &client).set_handler([] {
      return std::uint64_t{7};
    });
    sched::Scope scope;
    scope.run_background("serve", [&] { server.run_concurrently(); });
    scope.run_background("answer pings", [&] { client.run_concurrently(); });
    int pings = 0;
    // Loops without an end of its own and stops only when the scope is terminated at the bottom of
    // the test.
    scope.run_background("ping", [&] {
      for (;;) {
        EXPECT_EQ(net::RemoteProcedure<std::uint64_t>(1, "ping", &server).call(), 7u);
        ++pings;
        sched::sleep(std::chrono::milliseconds(100));
      }
    });
    const auto sent = sched::Clock::now();
    sched::Thread held("held", [&] {
      try {
        net::RemoteProcedure<std::uint64_t>(0, "held", &client).call();
        ADD_FAILURE() << "the held call was answered";
      } catch (const net::UnansweredCall& e) {
        EXPECT_NE(std::string(e.what()).find("without an answer"), std::string::npos) << e.what();
      }
    });
    // An upper bound of a minute turns a call that is not given up into a failed test instead of a
    // hanging one.
    if (!sched::wait_for(held, std::chrono::seconds(60))) {
      ADD_FAILURE() << "the held call still waits";
      held.terminate_now();
    }
    // The clock was read before the call went out, so giving up too early would show as less than
    // 3000 ms.
    EXPECT_GE(sched::Clock::now() - sent, limit);
    // Makes sure that the connection did carry other traffic while the held call was running out.
    EXPECT_GT(pings, 0);

    std::uint64_t first = 9, second = 9;
    sched::Clock::time_point second_sent{}, second_back{};
    sched::Thread one("first", [&] {
      first = net::RemoteProcedure<std::uint64_t, std::uint64_t>(2, "later", &client).call(0);
      first_back.open();
    });
    sched::Thread two("second", [&] {
      // Fixes the order on the connection: the second request leaves only once the server is
      // already handling the first.
      sched::wait(first_arrived);
      second_sent = sched::Clock::now();
      second = net::RemoteProcedure<std::uint64_t, std::uint64_t>(2, "later", &client).call(1);
      second_back = sched::Clock::now();
    });
    sched::wait(one);
    sched::wait(two);
    EXPECT_EQ(one.exception(), nullptr);
    EXPECT_EQ(two.exception(), nullptr);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 1u);
    // Proves that the second call really outlasted the limit; without this, its success would say
    // nothing about the clock starting anew.
    EXPECT_GT(second_back - second_sent, limit);
    scope.terminate_now();
  });
}

}  // namespace
