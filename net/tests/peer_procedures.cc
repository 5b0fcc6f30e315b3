/*
 * Calls remote procedures between two PeerProcedures objects over the two ends of a MuxPair, all
 * in one scheduler. Handlers are set first, then a thread runs the serving side's table, and only
 * then do calls go out, each answered by the handler under the same number at the far end.
 * Handlers record what they were given in locals of the test, which the test reads once the call
 * has returned. Closing the left end stops the serve loop on the right, so the served object sits
 * there.
 */
#include "net/procedures/peer_procedures.hh"

#include <gtest/gtest.h>

#include "crypto/raw_form.hh"
#include "net/framing/frame_error.hh"
#include "net/tests/mux_pair.hh"
#include "sched/tests/helpers.hh"
#include "vimo/tests/serialization/binary/stream_helpers.hh"

namespace {

using net_test::MuxPair;
using sched::testing::run_coroutine;

TEST(PeerProcedures, NumbersFollowTheProtocol) {
  run_coroutine([] {
    MuxPair pair;
    net::PeerProcedures p(*pair.left);
    // These numbers are what the two peers agree on, so a renumbering that still compiles fails
    // here.
    EXPECT_EQ(p.file_count.number, 0u);
    EXPECT_EQ(p.file_path.number, 3u);
    EXPECT_EQ(p.report_progress.number, 5u);
    EXPECT_EQ(p.version.number, 6u);
    EXPECT_EQ(p.transfer_key.number, 7u);
    EXPECT_EQ(p.finish.number, 9u);
    EXPECT_EQ(p.read_block_v3.number, 11u);
    EXPECT_EQ(p.file_set.number, 12u);
    EXPECT_EQ(p.key_statement.number, 13u);
    EXPECT_EQ(p.read_sealed.number, 14u);
    EXPECT_EQ(p.read_sealed_bare.number, 15u);
    EXPECT_EQ(p.read_sealed_files.number, 16u);
    // The highest number is 16 and counting starts at 0, so 17 entries leave no room for an extra
    // procedure.
    EXPECT_EQ(p.table.size(), 17u);
  });
}

// A sender serving every procedure and a receiver serving `version` only,
// both running their serve loops, call each other.
TEST(PeerProcedures, SenderAndReceiverCallEveryProcedure) {
  run_coroutine([] {
    MuxPair pair;
    // The sender takes the right end because close_left() below must end its serve loop.
    net::PeerProcedures sender(*pair.right, "sender"), receiver(*pair.left, "receiver");
    const net::PeerProcedures::FileList files = {{"a.txt", 3}, {"dir/b.bin", 70000}};
    std::uint64_t progress = 0, acknowledged = 0;
    int finished = 0;
    sender.file_count.set_handler([&] { return std::uint64_t{files.size()}; });
    sender.total_size.set_handler([] { return std::uint64_t{70003}; });
    // Index 2 is past the two files: the throw reaches the caller as a ProtocolError, and the
    // serve loop goes on to answer later calls.
    sender.file_size.set_handler([&](std::uint32_t i) {
      if (i >= files.size()) throw vimo::Error(vimo::format_string("no file %s", i));
      return files[i].second;
    });
    sender.file_path.set_handler([&](std::uint32_t i) { return files.at(i).first; });
    // The text spells out the arguments, so a swapped or truncated one shows in the result: (1,
    // 65536, 4464) gives "1:65536+4464", the last bytes of the 70000-byte file.
    auto block = [](std::uint32_t i, std::uint64_t offset, std::uint64_t size) {
      std::string text =
          std::to_string(i) + ":" + std::to_string(offset) + "+" + std::to_string(size);
      return crypto::Bytes(vimo::Buffer(text.data(), text.size()));
    };
    sender.read_block_v1.set_handler(block);
    sender.read_block_v2.set_handler(block);
    sender.read_block_v3.set_handler(
        [&](std::uint32_t i, std::uint64_t offset, std::uint64_t size, std::uint64_t ack) {
          // The acknowledged count is not part of the block's text, so it is kept aside to be
          // checked on its own.
          acknowledged = ack;
          return block(i, offset, size);
        });
    sender.report_progress.set_handler([&](std::uint64_t n) { progress = n; });
    sender.version.set_handler([] { return net::PeerProcedures::own_version(); });
    sender.transfer_key.set_handler([] { return crypto::Bytes(vimo::Buffer("key", 3)); });
    sender.finish.set_handler([&] { ++finished; });
    sender.file_list.set_handler([&] { return files; });
    sender.file_set.set_handler([&] { return net::PeerProcedures::FileSet{2, 70003, files}; });
    sender.key_statement.set_handler([] { return crypto::Bytes(vimo::Buffer("signed", 6)); });
    // A raw answer: the success marker and a byte string's binary form,
    // built by the handler itself.
    sender.read_sealed.set_handler(
        [&](std::uint32_t i, std::uint64_t offset, std::uint64_t size, std::uint64_t ack) {
          acknowledged = ack;
          const crypto::Bytes form = crypto::raw_form(block(i, offset, size));
          net::RawResult answer;
          answer.packet.put(static_cast<char>(net::answer_success));
          answer.packet.write(reinterpret_cast<const char*>(form.data()),
                              static_cast<std::streamsize>(form.size()));
          answer.packet.flush();
          // The result's form starts after the one marker byte.
          answer.offset = 1;
          return answer;
        });
    receiver.version.set_handler([] { return net::PeerProcedures::own_version(); });

    // Each side calls the other, so both tables need a running loop. The threads start after the
    // handlers are set and the locals they capture exist.
    sched::Thread serve_sender("sender", [&] { sender.table.run(); });
    sched::Thread serve_receiver("receiver", [&] { receiver.table.run(); });

    EXPECT_EQ(receiver.peer_version(), vimo::Version(0, 10, 2));
    EXPECT_EQ(sender.peer_version(), vimo::Version(0, 10, 2));
    EXPECT_EQ(receiver.file_count.call(), 2u);
    EXPECT_EQ(receiver.total_size.call(), 70003u);
    EXPECT_EQ(receiver.file_size.call(1), 70000u);
    EXPECT_THROW(receiver.file_size.call(2), net::ProtocolError);
    EXPECT_EQ(receiver.file_path.call(1), "dir/b.bin");
    EXPECT_EQ(receiver.read_block_v1.call(1, 65536, 4464).buffer().string(), "1:65536+4464");
    EXPECT_EQ(receiver.read_block_v2.call(0, 0, 3).buffer().string(), "0:0+3");
    EXPECT_EQ(receiver.read_block_v3.call(1, 0, 10, 77).buffer().string(), "1:0+10");
    EXPECT_EQ(acknowledged, 77u);
    receiver.report_progress.call(1234);
    // The call returns only after the handler has run, so its effect can be checked at once.
    EXPECT_EQ(progress, 1234u);
    EXPECT_EQ(receiver.transfer_key.call().buffer().string(), "key");
    EXPECT_EQ(receiver.file_list.call(), files);
    EXPECT_EQ(receiver.file_set.call(), (net::PeerProcedures::FileSet{2, 70003, files}));
    EXPECT_EQ(receiver.key_statement.call().buffer().string(), "signed");
    // The raw reply is the packet as it came, the result's form at its
    // offset; on the wire it is what an ordinary answer would be.
    net::RawResult raw = receiver.read_sealed.call(1, 262144, 5, 99);
    // 99 in place of the 77 left by read_block_v3 shows that the fourth argument reached this
    // handler.
    EXPECT_EQ(acknowledged, 99u);
    crypto::Bytes read;
    crypto::read_raw(
        crypto::BytesView(raw.packet.data() + raw.offset, raw.packet.size() - raw.offset), read);
    EXPECT_EQ(read.buffer().string(), "1:262144+5");
    // An ordinary procedure under the same number 14 reads the same handler's answer as a byte
    // string. The last argument, 5, is the acknowledgement and so is missing from "0:3+4".
    EXPECT_EQ((net::RemoteProcedure<crypto::Bytes, std::uint32_t, std::uint64_t, std::uint64_t,
                                    std::uint64_t>(14, "read_sealed", &receiver.table)
                   .call(0, 3, 4, 5)
                   .buffer()
                   .string()),
              "0:3+4");
    receiver.finish.call();
    EXPECT_EQ(finished, 1);
    // The receiver serves nothing but `version`.
    EXPECT_THROW(sender.file_count.call(), net::ProtocolError);

    // The sender's loop reads the right end, meets the end of stream and returns, so it can be
    // waited for; the receiver's loop is terminated instead. Both must be over before the objects
    // they use go out of scope.
    pair.close_left();
    sched::wait(serve_sender);
    serve_receiver.terminate_now();
  });
}

TEST(PeerProcedures, APeerWithoutVersionIsTheOldest) {
  run_coroutine([] {
    MuxPair pair;
    // `old` gets no handlers, not even for `version`, and peer_version() turns the failed call
    // into 0.7.0 instead of throwing. `current` only calls, so its table needs no loop.
    net::PeerProcedures old(*pair.right), current(*pair.left);
    sched::Thread serving("old", [&] { old.table.run(); });
    EXPECT_EQ(current.peer_version(), vimo::Version(0, 7, 0));
    pair.close_left();
    sched::wait(serving);
  });
}

}  // namespace
