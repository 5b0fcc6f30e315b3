/*
 * Ties the lifetime of a stream to the writer or reader working on it. The file holders open the
 * stream, check it and only then build the writer or reader; the string holder delivers its bytes
 * on destruction, so the target must outlive it.
 */
#include "vimo/serialization/binary/streams/holders.hh"

#include "vimo/bytes/stream.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("vimo.serialization.holders");

namespace vimo {
namespace serialization {

namespace {

constexpr const char* unusable_file = "the file stream of a binary holder is not usable";

}  // namespace

BinaryFileWriter::BinaryFileWriter(const std::string& path) : stream_(output_file_stream(path)) {
  if (!stream_->good()) throw Exception(unusable_file);
  writer_ = std::make_unique<BinaryWriter>(*stream_);
  VIMO_LOG(3, "writing binary file %s", path);
}

BinaryFileWriter::~BinaryFileWriter() {
  writer_.reset();
  stream_.reset();
}

void BinaryFileWriter::close() {
  // Buffered bytes may fail only when flushed, hence the check afterwards; the stream stays open
  // until the destructor.
  stream_->flush();
  if (!stream_->good()) throw Exception("cannot write the binary file");
}

BinaryFileReader::BinaryFileReader(const std::string& path) : stream_(input_file_stream(path)) {
  if (!stream_->good()) throw Exception(unusable_file);
  reader_ = std::make_unique<BinaryReader>(*stream_);
  VIMO_LOG(3, "reading binary file %s", path);
}

BinaryFileReader::~BinaryFileReader() {
  // The reader keeps a plain pointer to the stream, so it goes first.
  reader_.reset();
  stream_.reset();
}

BinaryStringWriter::BinaryStringWriter(std::string& target)
    : target_(&target), stream_(), writer_(stream_) {}

BinaryStringWriter::~BinaryStringWriter() { *target_ = stream_.str(); }

}  // namespace serialization
}  // namespace vimo
