#pragma once
// Reading the payloads of server replies, field by field, from the reply's
// data tree.

#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vimo/replies/data_node.hh"
#include "vimo/replies/reply_code.hh"

namespace server {

/// DataReader fills reply payloads from a reply text read from a stream.
/// The outermost `read` parses the text into a tree and frees it when it
/// is done; a nested read (a base class's fields) works on the same tree.
///
///     std::istringstream in(R"({"code": 3, "value": 5, "text": "full"})");
///     server::DataReader reader(in);
///     server::ReplyCodeValueText payload;
///     reader.read(payload);  // code 3, value 5, text "full"
///
/// A reader whose read failed is discarded; it frees what it still holds.
class DataReader {
 public:
  /// Reads from `input`, which must outlive the reader, with the given
  /// field keys and document byte limit.
  explicit DataReader(std::istream& input, ReplyFieldNames names = ReplyFieldNames(),
                      std::size_t max_bytes = vimo::serialization::limits::json_document_bytes);
  DataReader(const DataReader&) = delete;
  DataReader& operator=(const DataReader&) = delete;
  virtual ~DataReader();

  /// Fills the payload's fields, the base class's first. Throws the
  /// parser's error for malformed text, vimo::Exception for a missing field
  /// or one of another type, std::bad_cast where an object is needed and
  /// something else is found; the payload then keeps what was read.
  void read(ReplyCode& payload);
  void read(ReplyCodeText& payload);
  void read(ReplyCodeValueText& payload);

  /// Reads the field `name` of the current object node into `member`:
  /// std::int32_t, std::uint32_t, std::int64_t, double, bool or std::string.
  template <class T>
  void read_field(const std::string& name, T& member);

  /// The node stack; the last node is the current one.
  const std::vector<const DataNode*>& nodes() const { return nodes_; }

 protected:
  std::istream& input_;
  /// Kept for readers that collect more than the payload; unused here.
  std::vector<std::string> pending_;

 private:
  /// Parses the input when no tree is held (then frees it at the end) and
  /// runs `fields` on the root.
  template <class Fields>
  void read_payload(const char* class_name, Fields fields);

  ReplyFieldNames names_;
  std::size_t max_bytes_;
  std::vector<const DataNode*> nodes_;
  std::unique_ptr<DataNode> root_;
};

/// DataStringReader is a DataReader over its own copy of a reply text.
class DataStringReader : public DataReader {
 public:
  /// vimo::Exception when the text cannot be read as a stream.
  explicit DataStringReader(const std::string& text, ReplyFieldNames names = ReplyFieldNames());
  ~DataStringReader() override;

 private:
  /// Built before the base class reads from it.
  struct Holder {
    explicit Holder(const std::string& text);
    std::istringstream stream;
  };
  std::unique_ptr<Holder> holder_;
  DataStringReader(std::unique_ptr<Holder> holder, ReplyFieldNames names);
};

}  // namespace server
