/*
 * Checks the bytes that procedures and failure answers put on the wire. Requests are given as
 * hexadecimal text, decoded into a stream and handed to `_call`, and the bytes written are
 * compared with the expected ones. Failing calls must leave the output empty, and `write_failure`
 * is then tested on its own as the answer that reports an error.
 */
#include "net/procedures/procedure.hh"

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/procedures/failure_answer.hh"
#include "vimo/serialization/binary/file_set_form.hh"
#include "vimo/serialization/binary/streams/holders.hh"
#include "vimo/tests/core/log/capture_logger.hh"
#include "vimo/tests/serialization/binary/stream_helpers.hh"

namespace vs = vimo::serialization;
using binary_test::bytes;
using binary_test::hex;

namespace {

// Runs one call; the answer's bytes, as hexadecimal.
std::string call(net::BaseProcedure& procedure, const std::string& request_hex) {
  // Reader and writer work on separate streams, so the result holds the answer alone. An exception
  // from the procedure passes through to the caller.
  std::istringstream request(bytes(request_hex));
  vs::BinaryReader in(request);
  std::ostringstream answer;
  vs::BinaryWriter out(answer);
  procedure._call(in, out);
  return hex(answer.str());
}

vimo::Buffer abc() { return vimo::Buffer("abc", 3); }

}  // namespace

TEST(PeerProcedure, AnswersEachKindOfResult) {
  struct Row {
    std::string name;
    std::unique_ptr<net::BaseProcedure> procedure;
    const char* request;
    const char* answer;
  };
  // Filled by the handlers of "noop" and "read_encrypted" only, to show that arguments arrive
  // decoded and in order.
  std::vector<std::uint64_t> seen;
  std::vector<Row> rows;
  // All the answers in this table start with 01; a procedure without a result still writes one
  // byte after it.
  rows.push_back({"no arguments, no result",
                  std::make_unique<net::Procedure<void>>("finished", [] {}), "", "01 2a"});
  rows.push_back({"64-bit argument, no result",
                  std::make_unique<net::Procedure<void, std::uint64_t>>(
                      "noop", [&](std::uint64_t v) { seen.push_back(v); }),
                  "05 00 00 00 00 00 00 00", "01 2a"});
  // The multiplication puts 7 in both halves of the result, 0x700000007, so an answer cut to 32
  // bits would show. Numbers go out lowest byte first.
  rows.push_back(
      {"32-bit argument, 64-bit result",
       std::make_unique<net::Procedure<std::uint64_t, std::uint32_t>>(
           "file_size", [](std::uint32_t id) { return std::uint64_t{id} * 0x100000001; }),
       "07 00 00 00", "01 07 00 00 00 07 00 00 00"});
  // Text is a four-byte length, here 3, followed by its characters without a terminator.
  rows.push_back({"text result",
                  std::make_unique<net::Procedure<std::string, std::uint32_t>>(
                      "relative_path", [](std::uint32_t) { return std::string("a/b"); }),
                  "00 00 00 00", "01 03 00 00 00 61 2f 62"});
  // The arguments take 4, 8 and 8 bytes with nothing between them. The values 1, 2 and 3 differ so
  // that a swapped order would show in `seen`. In the answer the buffer's length takes eight
  // bytes, unlike the four of a text.
  rows.push_back(
      {"object result from three arguments",
       std::make_unique<net::Procedure<vimo::Buffer, std::uint32_t, std::uint64_t, std::uint64_t>>(
           "read_encrypted",
           [&](std::uint32_t id, std::uint64_t offset, std::uint64_t size) {
             seen.insert(seen.end(), {id, offset, size});
             return abc();
           }),
       "01 00 00 00 02 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00",
       "01 00 00 03 00 00 00 00 00 00 00 61 62 63"});
  // The last three bytes are the parts of the version, one byte each: 0, 9 and 40, which is 28 in
  // hexadecimal.
  rows.push_back({"version result",
                  std::make_unique<net::Procedure<vimo::Version>>(
                      "version", [] { return vimo::Version(0, 9, 40); }),
                  "", "01 01 00 00 09 28"});
  // The numbers 1 and 2 take eight bytes each. Then come a four-byte count of one entry, the
  // name's four-byte length, 66 for "f", and 3 in eight bytes.
  rows.push_back(
      {"file set result",
       std::make_unique<net::Procedure<vs::FileSetForm>>("files",
                                                         [] {
                                                           return vs::FileSetForm{1, 2, {{"f", 3}}};
                                                         }),
       "",
       "01 00 00 01 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 01 00 00 00 01 00 00 "
       "00 66 03 00 00 00 00 00 00 00"});
  rows.push_back(
      {"pair list result",
       std::make_unique<net::Procedure<vs::PairList>>("list", [] { return vs::PairList{}; }), "",
       "01 00 00 00 00"});
  for (auto& row : rows) EXPECT_EQ(call(*row.procedure, row.request), row.answer) << row.name;
  // The 5 comes from "noop" and the rest from "read_encrypted", which relies on the rows being
  // called in table order.
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{5, 1, 2, 3}));
}

TEST(PeerProcedure, AFailingCallWritesNothing) {
  int calls = 0;
  net::Procedure<vimo::Buffer, std::uint32_t> throwing("throwing",
                                                       [&](std::uint32_t) -> vimo::Buffer {
                                                         ++calls;
                                                         throw vimo::Error("no such file");
                                                       });
  // An empty function stands for the handler: the procedure can be built, and only calling it
  // throws.
  net::Procedure<std::uint64_t> empty("empty", {});
  net::Procedure<std::string, std::string> echo("echo", [&](std::string s) {
    ++calls;
    return s;
  });
  struct Row {
    net::BaseProcedure* procedure;
    const char* request;
  };
  for (const Row& row : {Row{&throwing, "01 00 00 00"}, Row{&empty, ""},
                         // A short argument, and a text announcing 16 MiB in
                         // a 6-byte request.
                         Row{&throwing, "01 00"}, Row{&echo, "00 00 00 01 61 62"}}) {
    std::istringstream request(bytes(row.request));
    vs::BinaryReader in(request);
    std::ostringstream answer;
    vs::BinaryWriter out(answer);
    EXPECT_ANY_THROW(row.procedure->_call(in, out)) << row.procedure->name();
    EXPECT_EQ(answer.str(), "") << row.procedure->name();
  }
  // Only the first row reaches a handler. The second has none, and the last two fail while their
  // arguments are read, before `throwing` or `echo` could count the call.
  EXPECT_EQ(calls, 1);
  // Two bytes where the argument needs four. The loop above accepts any exception; here the types
  // are pinned down. `empty` reads no argument, so it can share the used-up reader.
  std::istringstream request(bytes("01 00"));
  vs::BinaryReader in(request);
  std::ostringstream answer;
  vs::BinaryWriter out(answer);
  EXPECT_THROW(throwing._call(in, out), vs::ShortReadError);
  EXPECT_THROW(empty._call(in, out), boost::bad_function_call);
}

// What goes to the peer is the error's text and no frames; the details are
// logged here.
TEST(PeerFailureAnswer, CarriesTheTextOnly) {
  struct Row {
    std::exception_ptr error;
    std::string message;
  };
  // 42 is no `std::exception` and has no text, so the fixed one is sent. A text of 10000
  // characters is cut to its first 4096.
  const std::vector<Row> rows = {
      {std::make_exception_ptr(vimo::Error("disk full")), "disk full"},
      {std::make_exception_ptr(std::runtime_error("bad")), "bad"},
      {std::make_exception_ptr(42), net::unknown_failure},
      {std::make_exception_ptr(vimo::Error(std::string(10000, 'x'))), std::string(4096, 'x')},
  };
  for (const auto& row : rows) {
    vimo::log::testing::InstalledCapture capture;
    std::ostringstream answer;
    vs::BinaryWriter out(answer);
    net::write_failure(out, row.error);
    std::istringstream in(answer.str());
    vs::BinaryReader reader(in);
    // Status and frames start at 9, a value neither check accepts for `frames`, so a read that
    // left it untouched could not pass for the expected 0.
    std::uint8_t status = 9;
    std::string message;
    std::uint16_t frames = 9;
    reader.read(status);
    reader.read(message);
    reader.read(frames);
    EXPECT_EQ(status, net::answer_failure);
    EXPECT_EQ(message, row.message);
    EXPECT_EQ(frames, 0);
    // Nothing may follow the frame count, and each failure leaves exactly one record in the log
    // captured for its row.
    EXPECT_EQ(in.peek(), EOF);
    EXPECT_EQ(capture.records().size(), 1u);
  }
}
