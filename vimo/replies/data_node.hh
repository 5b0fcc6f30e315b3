#pragma once
// vimo/replies/: the data-object tree of the server's replies and its typed reader.
// The data-object tree of the server's replies.
//
//     std::istringstream in(R"({"code": 12, "text": "gone"})");
//     std::unique_ptr<server::DataNode> root = server::parse_data(in);
//     std::string text;
//     root->as_object().field("text").get(text);
//
// Object nodes map field names to owned children; value nodes hold one
// bool, double, 64-bit integer or text. Arrays and nulls of a reply are
// kept as nodes of their own so that any JSON reply parses, though no
// payload reads them.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vimo/core/printable.hh"
#include "vimo/serialization/limits.hh"

namespace server {

class DataVisitor;
class ObjectNode;

/// DataNode is the polymorphic base of the nodes of a reply's tree; it
/// prints as compact JSON.
class DataNode : public vimo::Printable {
 public:
  ~DataNode() override;

  /// A deep copy; caller owns the result.
  [[nodiscard]] virtual std::unique_ptr<DataNode> clone() const = 0;

  /// Converts this node into `member`: std::int32_t and std::uint32_t take
  /// the low 32 bits of an integer node (no range check), std::int64_t an
  /// integer node, double a floating-point node, bool a boolean node,
  /// std::string a text node. A node of another class raises
  /// vimo::Exception naming both types.
  template <class T>
  void get(T& member) const;

  /// This node as an object node; std::bad_cast when it is another class.
  const ObjectNode& as_object() const;
};

/// ObjectNode holds the named fields of one JSON object.
class ObjectNode : public DataNode {
 public:
  ObjectNode() = default;
  ObjectNode(const ObjectNode& other);

  /// The field `name`; vimo::Exception naming it and showing this node when
  /// it is absent.
  const DataNode& field(const std::string& name) const;

  [[nodiscard]] std::unique_ptr<DataNode> clone() const override;
  void print(std::ostream& out) const override;

  std::map<std::string, std::unique_ptr<DataNode>> fields;
};

/// ArrayNode holds the elements of one JSON array.
class ArrayNode : public DataNode {
 public:
  ArrayNode() = default;
  ArrayNode(const ArrayNode& other);
  [[nodiscard]] std::unique_ptr<DataNode> clone() const override;
  void print(std::ostream& out) const override;

  std::vector<std::unique_ptr<DataNode>> elements;
};

/// NullNode stands for a JSON null.
class NullNode : public DataNode {
 public:
  [[nodiscard]] std::unique_ptr<DataNode> clone() const override;
  void print(std::ostream& out) const override;
};

/// ValueNode holds one value of type T: bool, double, std::int64_t or
/// std::string.
template <class T>
class ValueNode : public DataNode {
 public:
  explicit ValueNode(T value) : value(std::move(value)) {}

  [[nodiscard]] std::unique_ptr<DataNode> clone() const override;
  void print(std::ostream& out) const override;
  /// Same value: texts byte for byte, doubles as numbers (a NaN equals
  /// nothing), integers in all 64 bits.
  bool equals(const ValueNode& other) const;
  /// Calls the visitor's operation for T.
  void accept(DataVisitor& visitor) const;

  T value;
};

using BoolNode = ValueNode<bool>;
using RealNode = ValueNode<double>;
using IntegerNode = ValueNode<std::int64_t>;
using TextNode = ValueNode<std::string>;

/// DataVisitor has one operation per value type.
class DataVisitor {
 public:
  virtual ~DataVisitor();
  virtual void visit(const BoolNode& node) = 0;
  virtual void visit(const RealNode& node) = 0;
  virtual void visit(const IntegerNode& node) = 0;
  virtual void visit(const TextNode& node) = 0;
};

/// Parses one reply text from `in` into a tree; the caller owns it.
/// Malformed text raises vimo::json::ParseError (TooLargeError past
/// `max_bytes`).
[[nodiscard]] std::unique_ptr<DataNode> parse_data(
    std::istream& in, std::size_t max_bytes = vimo::serialization::limits::json_document_bytes);

extern template class ValueNode<bool>;
extern template class ValueNode<double>;
extern template class ValueNode<std::int64_t>;
extern template class ValueNode<std::string>;

}  // namespace server
