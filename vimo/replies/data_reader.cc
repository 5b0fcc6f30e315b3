#include "vimo/replies/data_reader.hh"

#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/finally.hh"

VIMO_LOG_COMPONENT("server.DataReader");

namespace server {

DataReader::DataReader(std::istream& input, ReplyFieldNames names, std::size_t max_bytes)
    : input_(input), names_(std::move(names)), max_bytes_(max_bytes) {}

DataReader::~DataReader() = default;

template <class Fields>
void DataReader::read_payload(const char* class_name, Fields fields) {
  const bool owner = nodes_.empty();
  if (owner) {
    root_ = parse_data(input_, max_bytes_);
    nodes_.push_back(root_.get());
  }
  VIMO_ASSERT(nodes_.back() != nullptr);
  VIMO_LOG(3, "reading a %s", class_name);
  fields();
  if (owner) {
    VIMO_ASSERT(!nodes_.empty());
    vimo::SafeFinally pop([this] { nodes_.pop_back(); });
    root_.reset();
  }
}

template <class T>
void DataReader::read_field(const std::string& name, T& member) {
  VIMO_ASSERT(!nodes_.empty());
  const DataNode& child = nodes_.back()->as_object().field(name);
  nodes_.push_back(&child);
  vimo::SafeFinally pop([this] {
    VIMO_ASSERT(!nodes_.empty());
    nodes_.pop_back();
  });
  child.get(member);
}

template void DataReader::read_field(const std::string&, std::int32_t&);
template void DataReader::read_field(const std::string&, std::uint32_t&);
template void DataReader::read_field(const std::string&, std::int64_t&);
template void DataReader::read_field(const std::string&, double&);
template void DataReader::read_field(const std::string&, bool&);
template void DataReader::read_field(const std::string&, std::string&);

void DataReader::read(ReplyCode& payload) {
  read_payload("ReplyCode", [&] { read_field(names_.code, payload.code); });
}

void DataReader::read(ReplyCodeText& payload) {
  read_payload("ReplyCodeText", [&] {
    read(static_cast<ReplyCode&>(payload));
    read_field(names_.text, payload.text);
  });
}

void DataReader::read(ReplyCodeValueText& payload) {
  read_payload("ReplyCodeValueText", [&] {
    read(static_cast<ReplyCode&>(payload));
    read_field(names_.value, payload.value);
    read_field(names_.text, payload.text);
  });
}

DataStringReader::Holder::Holder(const std::string& text) : stream(text) {}

DataStringReader::DataStringReader(const std::string& text, ReplyFieldNames names)
    : DataStringReader(std::make_unique<Holder>(text), std::move(names)) {}

DataStringReader::DataStringReader(std::unique_ptr<Holder> holder, ReplyFieldNames names)
    : DataReader(holder->stream, std::move(names)), holder_(std::move(holder)) {
  if (!holder_->stream.good()) throw vimo::Exception("cannot read the reply text as a stream");
}

DataStringReader::~DataStringReader() = default;

void ReplyCode::print(std::ostream& out) const { out << "ReplyCode(" << code << ")"; }

void ReplyCodeText::print(std::ostream& out) const {
  out << "ReplyCodeText(" << code << ", " << text.size() << " bytes of text)";
}

void ReplyCodeValueText::print(std::ostream& out) const {
  out << "ReplyCodeValueText(" << code << ", " << value << ", " << text.size() << " bytes of text)";
}

}  // namespace server
