/*
 * Pins down how the owning buffer sizes its storage, how views over bytes compare, slice and
 * print, and how streams read from or append to a buffer. Capacities are checked as exact numbers,
 * so a change to the growth rule or to the smallest capacity shows up here. Views and streams
 * refer to bytes held elsewhere, and several tests change or drop one side to see what the other
 * still has. Contract breaches are expected as AssertError, and a size too large to hold as
 * std::length_error.
 */
#include "vimo/bytes/buffer.hh"

#include <sstream>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "vimo/bytes/buffer_stream.hh"
#include "vimo/bytes/buffer_streambuf.hh"
#include "vimo/core/assert.hh"

using vimo::Buffer;
using vimo::ReadOnlyWeakBuffer;
using vimo::WeakBuffer;

TEST(Buffer, GrowthRuleTable) {
  struct Row {
    Buffer::Size size;
    Buffer::Size capacity;
  };
  // The rows stand on both sides of each step: below 32 the capacity is 32, from 32 it is twice
  // the size, and from 4096 one and a half times. So 4095 gives 8190, but 4096 only 6144.
  for (auto row : std::vector<Row>{
           {1, 32}, {31, 32}, {32, 64}, {100, 200}, {4095, 8190}, {4096, 6144}, {5000, 7500}}) {
    // Starting without storage makes each row allocate; a default buffer would already hold 4
    // bytes.
    Buffer b{Buffer::Null{}};
    b.size(row.size);
    EXPECT_EQ(b.size(), row.size);
    EXPECT_EQ(b.capacity(), row.capacity) << "size " << row.size;
  }
  // Near the 32-bit ceiling growth stops at the largest size, not wrapping.
  EXPECT_EQ(Buffer::next_capacity(0xF0000000u), 0xFFFFFFFFu);
}

TEST(Buffer, SizeAndCapacityKeepOrCutStorage) {
  Buffer b;
  EXPECT_EQ(b.capacity(), 4u);
  b.size(4);
  EXPECT_EQ(b.capacity(), 4u);
  b.size(100);
  // 150 fits in the 200 bytes that the size of 100 brought, so the storage stays, and it stays for
  // size 0 as well.
  b.size(150);
  EXPECT_EQ(b.capacity(), 200u);
  b.size(0);
  EXPECT_EQ(b.capacity(), 200u);
  b.size(10);
  // Capacity does not go below 4, so asking for 2 gives 4, and the size of 10 is cut down to
  // match.
  b.capacity(2);
  EXPECT_EQ(b.capacity(), 4u);
  EXPECT_EQ(b.size(), 4u);

  Buffer s;
  s.size(2);
  // Shrinking stops at the same floor: 2 bytes keep a capacity of 4, while the 40 bytes further
  // down shrink to exactly 40.
  s.shrink_to_fit();
  EXPECT_EQ(s.capacity(), 4u);
  s.size(40);
  s.capacity(64);
  s.shrink_to_fit();
  EXPECT_EQ(s.capacity(), 40u);
  EXPECT_EQ(s.size(), 40u);
}

TEST(Buffer, ConstructorsCapacities) {
  EXPECT_EQ(Buffer("0123456789", 10).capacity(), 32u);
  EXPECT_EQ(Buffer("", 0).capacity(), 4u);
  Buffer ten("0123456789", 10);
  Buffer copy(ten);
  // A copy takes exactly the size of its source, 10, while the same bytes given by pointer and
  // length follow the growth rule and get 32.
  EXPECT_EQ(copy.capacity(), 10u);
  EXPECT_EQ(copy, ten);
  Buffer null{Buffer::Null()};
  EXPECT_EQ(null.capacity(), 0u);
  EXPECT_EQ(null.data(), nullptr);
  null.append("x", 1);
  EXPECT_EQ(null, "x");
}

TEST(Buffer, MoveAndReleaseLeaveUsableEmptySource) {
  Buffer a("hello", 5);
  // The standard leaves a moved-from object unspecified in general. Here it must equal a default
  // buffer, empty with capacity 4, and accept appends.
  Buffer b(std::move(a));
  EXPECT_EQ(b, "hello");
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.capacity(), 4u);
  a.append("xy", 2);
  EXPECT_EQ(a, "xy");

  // The pair holds the storage and the number of bytes in it. The caller owns the storage from
  // here on, and the buffer starts again as an empty one.
  auto released = b.release();
  EXPECT_EQ(released.second, 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(released.first.get()), 5), "hello");
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(b.capacity(), 4u);
  b.append("z", 1);
  EXPECT_EQ(b, "z");
}

TEST(Buffer, AppendToItselfAcrossReallocation) {
  Buffer b("abcdefghijklmnopqrstuvwxyz012345", 32);
  // The next two appends rely on this capacity: 32 + 32 fills the 64 bytes exactly, so adding 63
  // more has to move the storage while the source still lies in the old one.
  ASSERT_EQ(b.capacity(), 64u);
  b.append(b.data(), b.size());          // fits
  b.append(b.data() + 1, b.size() - 1);  // reallocates while reading itself
  const std::string s = "abcdefghijklmnopqrstuvwxyz012345";
  const std::string twice = s + s;
  EXPECT_EQ(b.string(), twice + twice.substr(1));
  // The view is made before the append and covers 127 bytes, so the buffer ends at 254.
  b.append(ReadOnlyWeakBuffer(b));
  EXPECT_EQ(b.size(), 2u * (64 + 63));
}

TEST(Buffer, SizeOverflowIsLengthError) {
  // A huge size never read: the check comes before any copy.
  Buffer one("x", 1);
  // In 32 bits 1 + 0xFFFFFFFF wraps to 0, which would seem to fit the present storage.
  EXPECT_THROW(one.append(one.data(), 0xFFFFFFFFu), std::length_error);
  EXPECT_EQ(one.size(), 1u);
}

TEST(Buffer, IndexAndAppendContracts) {
  Buffer b("abc", 3);
  EXPECT_EQ(b[2], 'c');
  EXPECT_THROW(b[3], vimo::AssertError);
  EXPECT_THROW(b.append(nullptr, 1), vimo::AssertError);
  EXPECT_EQ(b, "abc");
}

TEST(WeakBuffer, OrderEqualityAndHash) {
  // Length decides first, so two bytes come before three whatever their values.
  EXPECT_TRUE(ReadOnlyWeakBuffer("\xff\xff") < ReadOnlyWeakBuffer("\x01\x01\x01"));
  // With equal lengths the first differing byte decides, compared as unsigned. As signed values ff
  // would be -1 and come before 01.
  EXPECT_TRUE(ReadOnlyWeakBuffer("\x01\xff") < ReadOnlyWeakBuffer("\xff\x01"));
  EXPECT_FALSE(ReadOnlyWeakBuffer("\xff\x01") < ReadOnlyWeakBuffer("\x01\xff"));
  EXPECT_EQ(ReadOnlyWeakBuffer(), ReadOnlyWeakBuffer("", 0));
  EXPECT_TRUE(ReadOnlyWeakBuffer() < ReadOnlyWeakBuffer("a"));
  std::string text("key bytes");
  EXPECT_EQ(ReadOnlyWeakBuffer(text).hash(), std::hash<std::string>()(text));
  std::unordered_set<ReadOnlyWeakBuffer> set{ReadOnlyWeakBuffer(text)};
  // The lookup goes through a second copy of the bytes at another address, so hash and equality
  // must depend on content and not on the pointer.
  EXPECT_EQ(set.count(ReadOnlyWeakBuffer(Buffer(text.data(), 9))), 1u);
}

TEST(WeakBuffer, Ranges) {
  Buffer b("0123456789", 10);
  WeakBuffer v(b);
  // A negative position counts from the end: -3 in ten bytes is 7, and (2, -2) covers places 2 to
  // 7. A start equal to the size gives an empty range; past either end it is refused.
  EXPECT_EQ(v.range(-3), "789");
  EXPECT_EQ(v.range(2, -2), "234567");
  EXPECT_EQ(v.range(10), "");
  EXPECT_THROW(v.range(5, 3), vimo::AssertError);
  EXPECT_THROW(v.range(0, 11), vimo::AssertError);
  EXPECT_THROW(v.range(-11), vimo::AssertError);
  // A range refers to the same bytes, so writing through it changes the buffer.
  v.range(0, 1)[0] = 'X';
  EXPECT_EQ(b, "X123456789");
}

TEST(WeakBuffer, PrintChoosesTextOrHexAndKeepsFormat) {
  struct Row {
    std::string bytes;
    std::ios::fmtflags flags;
    std::string printed;
  };
  const std::string bin("\x00\x01\x02\x03\x04\x05\x06\xff", 8);
  const std::string long21 = "abcdefghijklmnopqrstu";
  const std::string long20 = long21.substr(0, 20);
  // Unprintable bytes or the hex flag give hexadecimal. The fixed flag shortens text longer than
  // 20 bytes to its first and last ten, so of the 21 letters only 'k' is dropped.
  for (const auto& row : std::vector<Row>{
           {"letters!", std::ios::dec, "letters!"},
           {bin, std::ios::dec, "0x00010203040506ff"},
           {"ab", std::ios::hex, "0x6162"},
           {"", std::ios::dec, ""},
           {long21, std::ios::fixed | std::ios::dec, "abcdefghij...lmnopqrstu"},
           {long20, std::ios::fixed | std::ios::dec, long20},
       }) {
    std::ostringstream out;
    out.flags(row.flags);
    // If applied, this width would pad the empty row and the six characters of 0x6162 with '*'. A
    // standard string insertion would also reset it to 0, so the view has to leave it unused and
    // unchanged.
    out.width(7);
    out.fill('*');
    out << ReadOnlyWeakBuffer(row.bytes);
    EXPECT_EQ(out.str(), row.printed);
    EXPECT_EQ(out.flags(), row.flags);
    EXPECT_EQ(out.width(), 7);
    EXPECT_EQ(out.fill(), '*');
  }
}

TEST(Buffer, DumpLayout) {
  std::string bytes(75, 'a');
  testing::internal::CaptureStdout();
  ReadOnlyWeakBuffer(bytes).dump(0);
  Buffer(bytes.data(), 36).dump(4);
  std::string out = testing::internal::GetCapturedStdout();
  std::istringstream lines(out);
  std::vector<std::string> l;
  for (std::string line; std::getline(lines, line);) l.push_back(line);
  // Each dump prints a heading and then rows of up to 38 bytes: 75 bytes take rows of 38 and 37,
  // and 36 bytes take one. Rows are indented two places beyond the argument, hence six spaces for
  // dump(4).
  ASSERT_EQ(l.size(), 5u);
  std::string line_of_a;
  for (int i = 0; i < 38; ++i) line_of_a += "61";
  EXPECT_EQ(l[1], "  " + line_of_a);
  EXPECT_EQ(l[2].size(), 2u + 37 * 2);
  EXPECT_NE(l[3].find("capacity="), std::string::npos);
  EXPECT_EQ(l[4].substr(0, 6), "      ");
  EXPECT_EQ(l[4].size(), 6u + 36 * 2);
}

TEST(BufferStream, OutputHolderAppendsAfterExistingBytes) {
  Buffer b("0123456789", 10);
  {
    vimo::OutputBufferStream out(b);
    out.stream << "abcde";
  }
  EXPECT_EQ(b, "0123456789abcde");

  Buffer big;
  // 1048576 bytes are reserved, more than the 1000 writes of 1000 bytes need, so the storage
  // should not have to grow.
  big.capacity(1 << 20);
  {
    vimo::OutputBufferStream out(big);
    std::string chunk(1000, 'q');
    for (int i = 0; i < 1000; ++i) out.stream.write(chunk.data(), chunk.size());
    // close() has to bring the buffer's size up to date, because it is checked while the holder is
    // still alive.
    out.close();
    EXPECT_EQ(big.size(), 1000000u);
  }
  EXPECT_EQ(big.capacity(), 1u << 20);  // the reserved storage was used
}

TEST(BufferStream, InputHolderReadsOnceThenEnd) {
  Buffer b("payload", 7);
  vimo::InputBufferStream in(b);
  vimo::InputBufferStream moved(std::move(in));
  std::string s;
  moved.stream >> s;
  EXPECT_EQ(s, "payload");
  EXPECT_TRUE(moved.stream.eof());
  // Clearing the state makes get() ask the buffer again; the input must stay at its end and not
  // start over.
  moved.stream.clear();
  EXPECT_EQ(moved.stream.get(), EOF);
}

TEST(BufferStream, InputHolderOverAConvertedViewOutlivesTheConversion) {
  // The view made from the string dies with the constructor's statement;
  // the stream must still read the string's bytes.
  const std::string text = "converted";
  vimo::InputBufferStream in(text);
  std::string s;
  in.stream >> s;
  EXPECT_EQ(s, text);

  Buffer b("bytes", 5);
  // The temporary view ends with this statement, but the bytes belong to b, which outlives both
  // streams. The unique_ptr holds the stream buffer until an IOStream takes it over.
  std::unique_ptr<vimo::StreamBuffer> view(vimo::istreambuf(vimo::WeakBuffer(b)));
  std::unique_ptr<vimo::ViewStreamBuffer> once(vimo::view_streambuf(vimo::WeakBuffer(b)));
  vimo::IOStream a(view.release());
  vimo::IOStream c(once.release());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), "bytes");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(c), {}), "bytes");
}
