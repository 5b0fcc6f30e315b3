#pragma once
// Holders that bind a binary writer or reader to a file or a string, and
// one-call conversions of whole objects.
#include <memory>
#include <sstream>
#include <string>

#include "vimo/serialization/binary/streams/base64_reader.hh"
#include "vimo/serialization/binary/streams/base64_writer.hh"
#include "vimo/serialization/binary/streams/binary_reader.hh"
#include "vimo/serialization/binary/streams/binary_writer.hh"

namespace vimo {
namespace serialization {

/// BinaryFileWriter writes raw objects to a file it creates (or truncates);
/// the file is closed when the holder is destroyed.
///
///     { BinaryFileWriter file(path); file.writer().write_object(record); }
class BinaryFileWriter {
 public:
  /// std::runtime_error when the file cannot be opened; vimo::Exception
  /// when its stream is not usable.
  explicit BinaryFileWriter(const std::string& path);
  ~BinaryFileWriter();
  BinaryWriter& writer() { return *writer_; }
  /// Flushes; vimo::Exception when the bytes did not all reach the file.
  void close();

 private:
  std::unique_ptr<std::ostream> stream_;
  std::unique_ptr<BinaryWriter> writer_;
};

/// BinaryFileReader reads raw objects from a file.
class BinaryFileReader {
 public:
  /// boost::filesystem::filesystem_error when the file cannot be opened;
  /// vimo::Exception when its stream is not usable.
  explicit BinaryFileReader(const std::string& path);
  ~BinaryFileReader();
  BinaryReader& reader() { return *reader_; }

 private:
  std::unique_ptr<std::istream> stream_;
  std::unique_ptr<BinaryReader> reader_;
};

/// BinaryStringWriter collects raw bytes and assigns them to the target
/// string when destroyed; the target is untouched before.
class BinaryStringWriter {
 public:
  explicit BinaryStringWriter(std::string& target);
  ~BinaryStringWriter();
  BinaryStringWriter(const BinaryStringWriter&) = delete;
  BinaryStringWriter& operator=(const BinaryStringWriter&) = delete;
  BinaryWriter& writer() { return writer_; }

 private:
  std::string* target_;
  std::ostringstream stream_;
  BinaryWriter writer_;
};

/// StringReader reads objects of one encoding from its own copy of a text;
/// the caller's string may change or go away afterwards.
template <class Reader>
class StringReader {
 public:
  explicit StringReader(const std::string& text) : stream_(text), reader_(stream_) {}
  StringReader(const StringReader&) = delete;
  StringReader& operator=(const StringReader&) = delete;
  Reader& reader() { return reader_; }
  /// Whether every byte (or character) of the text has been consumed.
  bool at_end() { return stream_.peek() == std::char_traits<char>::eof(); }

 private:
  std::istringstream stream_;
  Reader reader_;
};

using BinaryStringReader = StringReader<BinaryReader>;
using Base64StringReader = StringReader<Base64Reader>;

/// The raw bytes of one object.
template <class T>
std::string to_binary(const T& object) {
  std::ostringstream out;
  BinaryWriter writer(out);
  writer.write_object(object);
  return out.str();
}

/// The base64-armoured text of one object.
template <class T>
std::string to_armoured(const T& object) {
  std::ostringstream out;
  Base64Writer writer(out);
  writer.write_object(object);
  writer.finish();
  return out.str();
}

/// Fills `object` from the raw bytes of one object.
template <class T>
void from_binary(const std::string& bytes, T& object) {
  BinaryStringReader holder(bytes);
  holder.reader().read_object(object);
}

/// Fills `object` from the base64-armoured text of one object.
template <class T>
void from_armoured(const std::string& text, T& object) {
  Base64StringReader holder(text);
  holder.reader().read_object(object);
}

}  // namespace serialization
}  // namespace vimo
