/*
 * Drives the stream classes over an in-memory sink and source to see when bytes are committed, how
 * errors travel and who owns the buffer. An IOStream takes ownership of the buffer pointer it is
 * given; the tests keep the raw pointer only to watch or switch the buffer while the stream lives.
 * Errors thrown by the sink must come out of insertions and close(), but not out of the
 * destructor. The remaining tests cover buffers that only read or only append, and the file and
 * string stream helpers.
 */
#include "vimo/bytes/stream.hh"

#include <cstring>

#include <gtest/gtest.h>
#include <boost/filesystem.hpp>

#include "vimo/bytes/buffer_streambuf.hh"

namespace {

// A sink and source over plain memory, with a failure switch.
class Memory : public vimo::DynamicStreamBuffer {
 public:
  // `area` is the size handed to the base class for its buffering, and `chunk` caps what a single
  // read delivers, so short reads can be provoked.
  Memory(std::string input, Size area, Size chunk)
      : vimo::DynamicStreamBuffer(area), input(std::move(input)), chunk(chunk) {}
  std::string input;
  std::string output;
  Size chunk;
  int reads = 0;
  bool fail = false;

 protected:
  Size read_some(void* data, Size capacity) override {
    ++reads;
    // Once the input is used up this is 0, which the base class takes as the end of input.
    Size n = std::min<std::size_t>({capacity, chunk, input.size()});
    std::memcpy(data, input.data(), n);
    input.erase(0, n);
    return n;
  }
  void write_some(const void* data, Size size) override {
    // Thrown before anything is appended, so output holds only what the sink accepted.
    if (fail) throw vimo::Error("disk full");
    output.append(static_cast<const char*>(data), size);
  }
};

}  // namespace

TEST(IOStream, ShortReadsAreDeliveredAndZeroEndsInput) {
  auto memory = new Memory("0123456789", 4, 3);
  vimo::IOStream s(memory);
  std::string all((std::istreambuf_iterator<char>(s)), {});
  EXPECT_EQ(all, "0123456789");
  EXPECT_EQ(memory->reads, 5);  // 3+3+3+1, then 0
}

TEST(IOStream, SinkErrorsReachTheWriterAndClose) {
  auto memory = new Memory("", 4, 4);
  vimo::IOStream s(memory);
  s << "ab";
  memory->fail = true;
  EXPECT_THROW(s.close(), vimo::Error);
  memory->fail = false;
  // The state must be cleared before the stream accepts text again. The "ab" of the failed close
  // is gone, as the output below begins with the new text.
  s.clear();
  s << "abcdef";  // fills the 4-byte area: committed on the fifth byte
  EXPECT_EQ(memory->output, "abcd");
  s.close();
  EXPECT_EQ(memory->output, "abcdef");
  memory->fail = true;
  EXPECT_THROW(s << "abcde", vimo::Error);
  EXPECT_TRUE(s.bad());
  EXPECT_THROW(s.close(), vimo::Error);
}

TEST(IOStream, DestructorSwallowsFinalFlushFailure) {
  auto memory = new Memory("", 16, 16);
  {
    vimo::IOStream s(memory);
    s << "pending";
    // The seven characters fit in the 16-byte area, so they are still waiting when the destructor
    // tries to write them.
    memory->fail = true;
  }  // logged, not thrown
  SUCCEED();
}

TEST(IOStream, MovedFromStreamGaveItsBufferAway) {
  vimo::Buffer b;
  auto moved = std::make_unique<vimo::IOStream>(vimo::ostreambuf(b));
  vimo::IOStream target(std::move(*moved));
  // The source is destroyed before the target is used; had it kept the buffer, the target would
  // write through a dead pointer.
  moved.reset();
  target << "x";
  target.flush();
  EXPECT_EQ(b, "x");
}

TEST(IOStream, MovedStreamStillRaisesItsBufferErrors) {
  auto memory = new Memory("", 4, 4);
  vimo::IOStream source(memory);
  vimo::IOStream target(std::move(source));
  memory->fail = true;
  // The fifth character forces the full 4-byte area out. An ostream normally swallows a buffer's
  // exception and sets badbit, so the setting that lets it through must survive the move.
  EXPECT_THROW(target << "abcde", vimo::Error);
  EXPECT_TRUE(target.bad());
}

TEST(ReadOnlyStreamBuffer, EmptyAndRepeatedReads) {
  vimo::Buffer empty;
  vimo::IOStream s(vimo::istreambuf(empty));
  char c;
  s.read(&c, 1);
  EXPECT_TRUE(s.eof());
  EXPECT_TRUE(s.fail());

  vimo::Buffer data("abc", 3);
  vimo::IOStream r(vimo::istreambuf(data));
  std::string all((std::istreambuf_iterator<char>(r)), {});
  EXPECT_EQ(all, "abc");
  // After clear() the next get() asks the buffer again, which must still report the end and not
  // start over.
  r.clear();
  EXPECT_EQ(r.get(), EOF);
  r.clear();
  EXPECT_THROW(r << "no", vimo::Exception);
}

TEST(AppendStreamBuffer, WritesAfterExistingBytesAndRefusesReads) {
  vimo::Buffer b("0123456789", 10);
  {
    vimo::IOStream s(vimo::ostreambuf(b));
    s.put('!');
  }
  EXPECT_EQ(b, "0123456789!");
  vimo::IOStream s(vimo::ostreambuf(b));
  char c;
  EXPECT_THROW(s.read(&c, 1), vimo::Exception);
}

TEST(StreamStateGuard, ClearsState) {
  std::istringstream in("");
  {
    // The failed get() sets eofbit and failbit; the end of the guard's scope has to reset both.
    vimo::StreamStateGuard guard(in);
    in.get();
    EXPECT_TRUE(in.eof());
  }
  EXPECT_TRUE(in.good());
}

TEST(FileStreams, OpenFailuresAndStringText) {
  try {
    vimo::input_file_stream("/nonexistent/file");
    FAIL();
  } catch (const boost::filesystem::filesystem_error& e) {
    EXPECT_EQ(e.code(), boost::system::errc::no_such_file_or_directory);
  }
  EXPECT_THROW(vimo::output_file_stream("/nonexistent/dir/file"), std::runtime_error);
  auto out = vimo::output_string_stream();
  std::string text = "old";
  // The stream's text replaces the old content of the string and is not added to it.
  vimo::ostringstream_text(*out, text);
  EXPECT_EQ(text, "");
  *out << "new";
  vimo::ostringstream_text(*out, text);
  EXPECT_EQ(text, "new");
  auto in = vimo::input_string_stream("a b");
  std::string word;
  *in >> word;
  EXPECT_EQ(word, "a");
}
