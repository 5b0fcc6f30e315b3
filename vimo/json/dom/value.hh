#pragma once
// The JSON document model: a tree of polymorphic values.
//
//     auto root = vimo::json::dom::parse(R"({"id": 7, "tags": ["a"]})");
//     std::int64_t id = root->as_object().get("id").as_integer().value;
//     root->as_object().get("note") = std::make_unique<dom::String>("hi");
//     std::string text = vimo::json::dom::to_string(*root);
//
// Values live on the heap and are owned through std::unique_ptr<Value>;
// containers own their children. A tree is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vimo/core/exception.hh"

namespace vimo {
namespace json {
namespace dom {

class Array;
class Boolean;
class Object;
class Real;
class Integer;
class Null;
class String;

/// Value is the abstract base of the seven kinds of JSON value.
class Value {
 public:
  virtual ~Value();

  /// A deep copy; caller owns the result.
  [[nodiscard]] virtual std::unique_ptr<Value> clone() const = 0;
  /// Writes the value as compact JSON text (no spaces, no line breaks).
  /// Stream failures are left in the stream's state.
  virtual void write(std::ostream& out) const = 0;
  /// Structural equality: values of different kinds are never equal (an
  /// Integer 5 is not a Real 5.0), a NaN equals nothing, member order plays
  /// no part.
  virtual bool equals(const Value& other) const = 0;
  // The second step of `equals`: each kind overrides the one for its own
  // kind; the others answer false.
  virtual bool equals(const Array& other) const;
  virtual bool equals(const Boolean& other) const;
  virtual bool equals(const Object& other) const;
  virtual bool equals(const Real& other) const;
  virtual bool equals(const Integer& other) const;
  virtual bool equals(const Null& other) const;
  virtual bool equals(const String& other) const;
  /// The member `key` of this object: MissingMember when absent,
  /// std::bad_cast when this is not an Object.
  virtual Value& member(const std::string& key);
  /// The element `index` of this array: MissingElement past the end,
  /// std::bad_cast when this is not an Array.
  virtual Value& element(std::size_t index);

  /// This value as one kind; std::bad_cast when it is another.
  Array& as_array();
  const Array& as_array() const;
  Boolean& as_boolean();
  const Boolean& as_boolean() const;
  Object& as_object();
  const Object& as_object() const;
  Real& as_real();
  const Real& as_real() const;
  Integer& as_integer();
  const Integer& as_integer() const;
  Null& as_null();
  const Null& as_null() const;
  String& as_string();
  const String& as_string() const;

 protected:
  Value() = default;
  Value(const Value&) = default;
  Value& operator=(const Value&) = default;
};

/// The compact JSON text of `value`.
std::string to_string(const Value& value);

/// MissingMember reports a member that is read but absent; its message
/// names the key.
class MissingMember : public vimo::Error {
 public:
  explicit MissingMember(const std::string& key);
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

/// MissingElement reports an array index past the last element.
class MissingElement : public vimo::Error {
 public:
  MissingElement(std::size_t index, std::size_t size);
};

/// Member is the proxy that Object::get returns for one key: it reads the
/// member, or stores a new value under the key. It looks the key up once,
/// at construction, and does not own the value; it is valid while the
/// object's members are not changed by anything else.
class Member {
 public:
  using Members = std::unordered_map<std::string, std::unique_ptr<Value>>;

  Member(Members& members, std::string key);

  /// The member as one kind: MissingMember when absent, std::bad_cast when
  /// it is another kind.
  Array& as_array() const;
  Boolean& as_boolean() const;
  Object& as_object() const;
  Real& as_real() const;
  Integer& as_integer() const;
  Null& as_null() const;
  String& as_string() const;

  /// The member's value; MissingMember when absent.
  Value& value() const;
  /// The member's compact JSON text; MissingMember when absent.
  std::string to_string() const;
  /// Whether the object holds the key.
  bool present() const { return value_ != nullptr; }

  /// Stores `value` under the key, destroying any value held before. An
  /// empty pointer fails an assertion.
  Member& operator=(std::unique_ptr<Value> value);

 private:
  Members* members_;
  std::string key_;
  Value* value_;
};

/// Object is a JSON object: unique keys, in no particular order.
class Object : public Value {
 public:
  using Members = Member::Members;

  Object() = default;
  /// Adopts the pointed-to values; a null pointer fails an assertion.
  explicit Object(const std::unordered_map<std::string, Value*>& adopted);
  /// Deep copy.
  Object(const Object& other);
  Object& operator=(const Object& other);
  ~Object() override;

  /// Copies every member of `other` into this object, replacing the value
  /// of a key both hold; members that `other` lacks stay.
  Object& update(const Object& other);
  /// The proxy for `key`.
  Member get(const std::string& key);
  /// The value under `key`; MissingMember when absent.
  Value& at(const std::string& key);
  const Value& at(const std::string& key) const;
  /// The value under `key`, or null when absent.
  Value* find(const std::string& key);
  const Value* find(const std::string& key) const;

  [[nodiscard]] std::unique_ptr<Value> clone() const override;
  void write(std::ostream& out) const override;
  using Value::equals;
  bool equals(const Value& other) const override;
  bool equals(const Object& other) const override;
  Value& member(const std::string& key) override { return at(key); }

  Members members;
};

/// Array is a JSON array: values in order.
class Array : public Value {
 public:
  using Elements = std::vector<std::unique_ptr<Value>>;

  Array() = default;
  /// Adopts the pointed-to values; a null pointer fails an assertion.
  explicit Array(const std::vector<Value*>& adopted);
  ~Array() override;

  /// Appends `value`, taking it over; an empty pointer fails an assertion.
  void push_back(std::unique_ptr<Value> value);

  [[nodiscard]] std::unique_ptr<Value> clone() const override;
  void write(std::ostream& out) const override;
  using Value::equals;
  bool equals(const Value& other) const override;
  bool equals(const Array& other) const override;
  Value& element(std::size_t index) override;

  Elements elements;
};

/// String is a JSON string: bytes, UTF-8 as the parser produced them, not
/// checked.
class String : public Value {
 public:
  explicit String(std::string text) : text(std::move(text)) {}
  [[nodiscard]] std::unique_ptr<Value> clone() const override;
  void write(std::ostream& out) const override;
  using Value::equals;
  bool equals(const Value& other) const override;
  bool equals(const String& other) const override;

  std::string text;
};

/// Integer is a JSON number held as a signed 64-bit integer.
class Integer : public Value {
 public:
  explicit Integer(std::int64_t value) : value(value) {}
  [[nodiscard]] std::unique_ptr<Value> clone() const override;
  void write(std::ostream& out) const override;
  using Value::equals;
  bool equals(const Value& other) const override;
  bool equals(const Integer& other) const override;

  std::int64_t value;
};

/// Real is a JSON number held as a double.
class Real : public Value {
 public:
  explicit Real(double value) : value(value) {}
  [[nodiscard]] std::unique_ptr<Value> clone() const override;
  void write(std::ostream& out) const override;
  using Value::equals;
  bool equals(const Value& other) const override;
  bool equals(const Real& other) const override;

  double value;
};

/// Boolean is JSON true or false.
class Boolean : public Value {
 public:
  explicit Boolean(bool value) : value(value) {}
  [[nodiscard]] std::unique_ptr<Value> clone() const override;
  void write(std::ostream& out) const override;
  using Value::equals;
  bool equals(const Value& other) const override;
  bool equals(const Boolean& other) const override;

  bool value;
};

/// Null is JSON null.
class Null : public Value {
 public:
  Null() = default;
  [[nodiscard]] std::unique_ptr<Value> clone() const override;
  void write(std::ostream& out) const override;
  using Value::equals;
  bool equals(const Value& other) const override;
  bool equals(const Null& other) const override;
};

/// Shared constants, built at start-up; read them, never change them.
extern const Null null_value;
extern const Boolean true_value;
extern const Boolean false_value;

}  // namespace dom
}  // namespace json
}  // namespace vimo
