#include "vimo/replies/data_node.hh"

#include <ostream>
#include <typeinfo>

#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"
#include "vimo/json/detail/text.hh"
#include "vimo/json/dom/parser.hh"
#include "vimo/serialization/errors.hh"

VIMO_LOG_COMPONENT("server.DataNode");

namespace server {

namespace {

void put(std::ostream& out, const std::string& text) {
  out.write(text.data(), std::streamsize(text.size()));
}

/// The tree of a parsed document, converted node by node.
std::unique_ptr<DataNode> convert(const vimo::json::dom::Value& value) {
  namespace dom = vimo::json::dom;
  if (const auto* object = dynamic_cast<const dom::Object*>(&value)) {
    auto node = std::make_unique<ObjectNode>();
    for (const auto& [key, member] : object->members) node->fields.emplace(key, convert(*member));
    return node;
  }
  if (const auto* array = dynamic_cast<const dom::Array*>(&value)) {
    auto node = std::make_unique<ArrayNode>();
    node->elements.reserve(array->elements.size());
    for (const auto& element : array->elements) node->elements.push_back(convert(*element));
    return node;
  }
  if (const auto* text = dynamic_cast<const dom::String*>(&value))
    return std::make_unique<TextNode>(text->text);
  if (const auto* integer = dynamic_cast<const dom::Integer*>(&value))
    return std::make_unique<IntegerNode>(integer->value);
  if (const auto* real = dynamic_cast<const dom::Real*>(&value))
    return std::make_unique<RealNode>(real->value);
  if (const auto* boolean = dynamic_cast<const dom::Boolean*>(&value))
    return std::make_unique<BoolNode>(boolean->value);
  return std::make_unique<NullNode>();
}

const char* kind_of(const DataNode* node) {
  if (node == nullptr) return "missing node";
  if (dynamic_cast<const ObjectNode*>(node)) return "object node";
  if (dynamic_cast<const ArrayNode*>(node)) return "array node";
  if (dynamic_cast<const TextNode*>(node)) return "text node";
  if (dynamic_cast<const IntegerNode*>(node)) return "integer node";
  if (dynamic_cast<const RealNode*>(node)) return "real node";
  if (dynamic_cast<const BoolNode*>(node)) return "boolean node";
  return "null node";
}

[[noreturn]] void wrong_type(const DataNode* node, const std::type_info& requested) {
  const std::string held =
      node == nullptr ? "server::DataNode" : vimo::serialization::type_name(typeid(*node));
  throw vimo::Exception(vimo::format_string("cannot read a %s from a %s (%s)",
                                            vimo::serialization::type_name(requested),
                                            kind_of(node), held));
}

/// The node as ValueNode<Held>, or the type error for `Requested`.
template <class Held, class Requested>
const Held& held_value(const DataNode* node) {
  if (const auto* value = dynamic_cast<const ValueNode<Held>*>(node)) return value->value;
  wrong_type(node, typeid(Requested));
}

}  // namespace

DataNode::~DataNode() = default;

const ObjectNode& DataNode::as_object() const { return dynamic_cast<const ObjectNode&>(*this); }

template <class T>
void DataNode::get(T& member) const {
  if constexpr (std::is_same<T, std::int32_t>::value || std::is_same<T, std::uint32_t>::value) {
    // The low 32 bits, as the reply codes have always been taken.
    member = static_cast<T>(static_cast<std::uint32_t>(held_value<std::int64_t, T>(this)));
  } else {
    T copy = held_value<T, T>(this);
    member = std::move(copy);
  }
}

template void DataNode::get(std::int32_t&) const;
template void DataNode::get(std::uint32_t&) const;
template void DataNode::get(std::int64_t&) const;
template void DataNode::get(double&) const;
template void DataNode::get(bool&) const;
template void DataNode::get(std::string&) const;

ObjectNode::ObjectNode(const ObjectNode& other) : DataNode() {
  for (const auto& [name, child] : other.fields) fields.emplace(name, child->clone());
}

const DataNode& ObjectNode::field(const std::string& name) const {
  auto found = fields.find(name);
  if (found == fields.end())
    throw vimo::Exception(vimo::format_string("the reply has no field \"%s\" in %s", name, *this));
  return *found->second;
}

std::unique_ptr<DataNode> ObjectNode::clone() const { return std::make_unique<ObjectNode>(*this); }

void ObjectNode::print(std::ostream& out) const {
  out.put('{');
  bool first = true;
  for (const auto& [name, child] : fields) {
    if (!first) out.put(',');
    first = false;
    std::string key;
    vimo::json::detail::append_quoted(key, name.data(), name.size(),
                                      vimo::json::detail::Slash::plain);
    key += ':';
    put(out, key);
    child->print(out);
  }
  out.put('}');
}

ArrayNode::ArrayNode(const ArrayNode& other) : DataNode() {
  elements.reserve(other.elements.size());
  for (const auto& element : other.elements) elements.push_back(element->clone());
}

std::unique_ptr<DataNode> ArrayNode::clone() const { return std::make_unique<ArrayNode>(*this); }

void ArrayNode::print(std::ostream& out) const {
  out.put('[');
  bool first = true;
  for (const auto& element : elements) {
    if (!first) out.put(',');
    first = false;
    element->print(out);
  }
  out.put(']');
}

std::unique_ptr<DataNode> NullNode::clone() const { return std::make_unique<NullNode>(); }

void NullNode::print(std::ostream& out) const { put(out, "null"); }

template <class T>
std::unique_ptr<DataNode> ValueNode<T>::clone() const {
  return std::make_unique<ValueNode<T>>(value);
}

template <class T>
void ValueNode<T>::print(std::ostream& out) const {
  std::string text;
  if constexpr (std::is_same<T, bool>::value)
    text = value ? "true" : "false";
  else if constexpr (std::is_same<T, double>::value)
    vimo::json::detail::append_real(text, value);
  else if constexpr (std::is_same<T, std::int64_t>::value)
    vimo::json::detail::append_integer(text, value);
  else
    vimo::json::detail::append_quoted(text, value.data(), value.size(),
                                      vimo::json::detail::Slash::plain);
  put(out, text);
}

template <class T>
bool ValueNode<T>::equals(const ValueNode& other) const {
  return value == other.value;
}

template <class T>
void ValueNode<T>::accept(DataVisitor& visitor) const {
  visitor.visit(*this);
}

template class ValueNode<bool>;
template class ValueNode<double>;
template class ValueNode<std::int64_t>;
template class ValueNode<std::string>;

DataVisitor::~DataVisitor() = default;

std::unique_ptr<DataNode> parse_data(std::istream& in, std::size_t max_bytes) {
  VIMO_LOG_SCOPE(3, "parsing a reply's data");
  return convert(*vimo::json::dom::Parser(max_bytes).parse(in));
}

}  // namespace server
