/*
 * Runs base64 encoding and decoding through two routes, the whole-text functions and the stream,
 * and expects both to agree. The two stream helpers turn the stream route into plain
 * string-to-string calls, so a test can put the same input through each route. Expected values
 * come from fixed vectors, from round trips over seeded random bytes and from the system's base64
 * program. The malformed and line-break cases settle which texts are refused and where a line
 * break may stand.
 */
#include "vimo/bytes/base64.hh"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem.hpp>

namespace b64 = vimo::base64;
using vimo::Buffer;
using vimo::ReadOnlyWeakBuffer;

namespace {

// The text is taken only after close() and after the stream is gone, so the last incomplete group
// and its padding are already in it.
std::string encode_through_stream(const std::string& bytes) {
  std::stringstream text;
  {
    b64::Stream s(text);
    s.write(bytes.data(), bytes.size());
    s.close();
  }
  return text.str();
}

// The iterator reads the stream's buffer directly, so a DecodeError raised there reaches the
// caller instead of becoming a state bit of the stream.
std::string decode_through_stream(const std::string& text) {
  std::stringstream in(text);
  b64::Stream s(in);
  return std::string(std::istreambuf_iterator<char>(s), {});
}

// The C++ standard fixes the output of mt19937, so a seed gives the same bytes on each run and a
// failure can be repeated.
std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = char(gen());
  return s;
}

// Runs a shell command, feeding it input, and returns its standard output.
std::string run(const std::string& command, const std::string& input) {
  auto dir =
      boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("b64-%%%%%%%%");
  boost::filesystem::create_directories(dir);
  auto in = (dir / "in").string();
  auto out = (dir / "out").string();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command reads it.
  std::ofstream(in, std::ios::binary) << input;
  const int status = std::system((command + " < " + in + " > " + out).c_str());
  EXPECT_EQ(status, 0) << command;
  std::ifstream o(out, std::ios::binary);
  std::string result((std::istreambuf_iterator<char>(o)), {});
  boost::filesystem::remove_all(dir);
  return result;
}

}  // namespace

TEST(Base64, RFC4648Vectors) {
  // Lengths 0 to 6 cover each remainder modulo 3. The last row reaches the two symbols that are
  // neither letters nor digits: fb ff splits into the six-bit values 62, 63 and 60, which give
  // '+', '/' and '8', and one '=' fills the group.
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff", 2), "+/8="},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(b64::encode(bytes).string(), text);
    EXPECT_EQ(encode_through_stream(bytes), text);
    EXPECT_EQ(b64::decode(text).string(), bytes);
    EXPECT_EQ(decode_through_stream(text), bytes);
    EXPECT_EQ(b64::encoded_size(bytes), text.size());
    EXPECT_EQ(b64::decoded_size(text), bytes.size());
  }
}

TEST(Base64, MalformedTextIsDecodeError) {
  const std::vector<std::string> malformed = {
      "Zg",      // cut short, no padding
      "Zm9vYg",  // 4k + 2 characters
      "Zm9vY",   // 4k + 1
      "=",       // shorter than a group, ends in padding
      "==",
      "Z===",            // one character cannot make a byte
      "Zg=A",            // padding in the third place only
      "Zg==Zm8=",        // data after the padding
      "Zm 9v",           // space inside a group
      "Zm9v\nZm9v",      // line break inside the text
      "Zm9v\xc3\xa9Zm",  // byte above 0x7f
      std::string("Zm\0v", 4),
      "Zm-v",  // URL-safe alphabet is not this one
  };
  for (const auto& text : malformed) {
    EXPECT_THROW(b64::decode(text), b64::DecodeError) << text;
    EXPECT_THROW(decode_through_stream(text), b64::DecodeError) << text;
  }
  EXPECT_EQ(b64::decoded_size("="), 0u);  // no huge size from a short text
}

TEST(Base64, TrailingLineBreakIsAllowed) {
  EXPECT_EQ(b64::decode("Zm9vYmFy\n").string(), "foobar");
  EXPECT_EQ(b64::decode("Zm8=\r\n").string(), "fo");
  EXPECT_EQ(decode_through_stream("Zm8=\n"), "fo");
  // Line breaks after the text are allowed however many there are, also
  // where the stream's reading chunk ends among them.
  const std::string bytes = random_bytes(b64::StreamBuffer::read_chunk / 4 * 3 - 3, 3);
  // The byte count divides by three, so the text has no padding and stops four characters short of
  // a chunk. Four line breaks then end exactly at the chunk's edge, and six run two characters
  // past it.
  const std::string text = b64::encode(bytes).string();
  ASSERT_EQ(text.size(), b64::StreamBuffer::read_chunk - 4);
  for (const std::string breaks : {"\n", "\r\n", "\n\n\n\n", "\r\n\r\n\r\n"}) {
    EXPECT_EQ(b64::decode(text + breaks).string(), bytes);
    EXPECT_EQ(decode_through_stream(text + breaks), bytes) << breaks.size();
  }
  // The four line breaks complete the first chunk, so QUJD, a valid group by itself, arrives in
  // the next one. The decoder has to remember across chunks that the text had already ended.
  EXPECT_THROW(decode_through_stream(text + "\n\n\n\nQUJD"), b64::DecodeError);
}

TEST(Base64, StreamErrorTellsTheOffsetInTheWholeText) {
  std::string text(3 * b64::StreamBuffer::read_chunk, 'A');
  // The bad character is at place 5 of the third chunk. A decoder that counted only within its
  // current chunk would report 5 and fail the check below.
  text[2 * b64::StreamBuffer::read_chunk + 5] = '*';
  for (const std::string& decoded : {std::string("whole"), std::string("stream")}) {
    try {
      if (decoded == "whole")
        b64::decode(text);
      else
        decode_through_stream(text);
      ADD_FAILURE() << decoded;
    } catch (const b64::DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find("offset " +
                                           std::to_string(2 * b64::StreamBuffer::read_chunk + 5)),
                std::string::npos)
          << decoded << ": " << e.what();
    }
  }
}

TEST(Base64, StreamAreaBoundaries) {
  const std::string bytes = random_bytes(4096, 1);
  const std::string text = encode_through_stream(bytes);
  // 4096 bytes are 1365 groups of three and one byte more, so 1366 groups of four characters, 5464
  // in all, the last ending in two padding characters.
  EXPECT_EQ(text.size(), 5464u);
  EXPECT_EQ(text.substr(5462), "==");
  EXPECT_EQ(text, b64::encode(bytes).string());
  // Longer than one decoding chunk, with and without padding at the end.
  for (std::size_t size : {4095u, 4096u, 12288u, 100001u}) {
    // 4095 and 12288 divide by three and need no padding, 4096 leaves one byte over and 100001
    // leaves two. The size also serves as the seed.
    const std::string b = random_bytes(size, size);
    EXPECT_EQ(decode_through_stream(b64::encode(b).string()), b) << size;
  }
}

TEST(Base64, RoundTripsAllShortLengths) {
  const std::string bytes = random_bytes(10000, 2);
  // Each length below 64 is tried, then steps of 97. As 97 is one more than a multiple of three,
  // the longer lengths still go through all three remainders.
  for (std::size_t n = 0; n <= 10000; n += (n < 64 ? 1 : 97)) {
    ReadOnlyWeakBuffer part(bytes.data(), n);
    Buffer text = b64::encode(part);
    ASSERT_EQ(b64::decode(text), part) << n;
  }
}

TEST(Base64, MatchesSystemBase64OnOneMegabyte) {
  const std::string bytes = random_bytes(1 << 20, 3);
  const std::string ours = b64::encode(bytes).string();
  EXPECT_EQ(run("base64 -w0", bytes), ours);
  EXPECT_EQ(run("base64 -d", ours), bytes);
  // The system's wrapped output, lines joined, decodes here.
  std::string wrapped = run("base64", bytes);
  // The decoder refuses a line break inside the text, so the wrapped lines must be joined first.
  std::string joined;
  for (char c : wrapped)
    if (c != '\n') joined += c;
  EXPECT_EQ(b64::decode(joined).string(), bytes);
}

TEST(Base64, WriterLearnsOfRefusedOutput) {
  // A stream without a buffer has badbit set from the start, so nothing written to it can arrive.
  std::iostream no_sink(nullptr);
  b64::Stream s(no_sink);
  // The insertion stands outside EXPECT_THROW and must pass quietly; the refusal has to come out
  // of close().
  s << "abcd";
  EXPECT_THROW(s.close(), vimo::Error);
}
