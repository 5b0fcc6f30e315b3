/*
 * Implements copying, writing, comparing and checked access for the tree of JSON values.
 * Comparison dispatches twice: equals on a Value calls back into the other value with the first
 * one's concrete type, so contents are compared only when the kinds match. Clone, write and equals
 * recurse through the children of containers, so their stack use grows with the nesting.
 * Containers own their children and expect no null among them. A Member works directly on the map
 * of the Object it came from, reading through a cached pointer and storing through the map.
 */
#include "vimo/json/dom/value.hh"

#include <ostream>
#include <sstream>
#include <typeinfo>

#include "vimo/core/assert.hh"
#include "vimo/core/format.hh"
#include "vimo/json/detail/text.hh"

namespace vimo {
namespace json {
namespace dom {

namespace {

constexpr const char* missing_member_prefix = "JSON object has no member \"";
constexpr const char* missing_member_close = "\"";

void write_text(std::ostream& out, const std::string& text) {
  out.write(text.data(), std::streamsize(text.size()));
}

template <class Kind>
Kind& cast(Value& value) {
  // A failed cast to a reference throws std::bad_cast, where a cast to a pointer would give null,
  // so the callers need no check.
  return dynamic_cast<Kind&>(value);
}

template <class Kind>
const Kind& cast(const Value& value) {
  return dynamic_cast<const Kind&>(value);
}

}  // namespace

// The extern declarations in the header give these constants external linkage; const alone would
// keep them local to this file. Static initialisers in other files cannot count on them being
// built yet.
const Null null_value;
const Boolean true_value(true);
const Boolean false_value(false);

Value::~Value() = default;

// Reached when the kinds differ. Comparing Integer 5 with Real 5.0 calls equals(const Integer&) on
// the Real, which overrides only the Real overload, so the answer is false.
bool Value::equals(const Array&) const { return false; }
bool Value::equals(const Boolean&) const { return false; }
bool Value::equals(const Object&) const { return false; }
bool Value::equals(const Real&) const { return false; }
bool Value::equals(const Integer&) const { return false; }
bool Value::equals(const Null&) const { return false; }
bool Value::equals(const String&) const { return false; }

// Object overrides this, so a virtual call that arrives here is on another kind and the cast
// throws. The same holds for element and Array.
Value& Value::member(const std::string& key) { return cast<Object>(*this).member(key); }

Value& Value::element(std::size_t index) { return cast<Array>(*this).element(index); }

Array& Value::as_array() { return cast<Array>(*this); }
const Array& Value::as_array() const { return cast<Array>(*this); }
Boolean& Value::as_boolean() { return cast<Boolean>(*this); }
const Boolean& Value::as_boolean() const { return cast<Boolean>(*this); }
Object& Value::as_object() { return cast<Object>(*this); }
const Object& Value::as_object() const { return cast<Object>(*this); }
Real& Value::as_real() { return cast<Real>(*this); }
const Real& Value::as_real() const { return cast<Real>(*this); }
Integer& Value::as_integer() { return cast<Integer>(*this); }
const Integer& Value::as_integer() const { return cast<Integer>(*this); }
Null& Value::as_null() { return cast<Null>(*this); }
const Null& Value::as_null() const { return cast<Null>(*this); }
String& Value::as_string() { return cast<String>(*this); }
const String& Value::as_string() const { return cast<String>(*this); }

std::string to_string(const Value& value) {
  std::ostringstream out;
  value.write(out);
  return out.str();
}

MissingMember::MissingMember(const std::string& key)
    : vimo::Error(missing_member_prefix + key + missing_member_close), key_(key) {}

MissingElement::MissingElement(std::size_t index, std::size_t size)
    : vimo::Error(format_string("JSON array has no element %s (it holds %s)", index, size)) {}

// Member

Member::Member(Members& members, std::string key)
    : members_(&members), key_(std::move(key)), value_(nullptr) {
  // Looks up key_, since the parameter has been moved from. Using find means that a proxy for an
  // absent key adds nothing to the object.
  auto found = members_->find(key_);
  if (found != members_->end()) value_ = found->second.get();
}

Value& Member::value() const {
  if (value_ == nullptr) throw MissingMember(key_);
  return *value_;
}

Array& Member::as_array() const { return value().as_array(); }
Boolean& Member::as_boolean() const { return value().as_boolean(); }
Object& Member::as_object() const { return value().as_object(); }
Real& Member::as_real() const { return value().as_real(); }
Integer& Member::as_integer() const { return value().as_integer(); }
Null& Member::as_null() const { return value().as_null(); }
String& Member::as_string() const { return value().as_string(); }

std::string Member::to_string() const { return dom::to_string(value()); }

Member& Member::operator=(std::unique_ptr<Value> value) {
  VIMO_ASSERT(value != nullptr);
  // The address is taken before the move empties `value`; the heap object itself does not move.
  // The assignment below creates the key if needed and destroys the former value, so references
  // obtained from it earlier become invalid.
  value_ = value.get();
  (*members_)[key_] = std::move(value);
  return *this;
}

// Object

Object::Object(const std::unordered_map<std::string, Value*>& adopted) {
  members.reserve(adopted.size());
  for (const auto& [key, value] : adopted) {
    VIMO_ASSERT(value != nullptr);
    // Ownership passes here, so each pointer must come from new and appear under one key only, or
    // it would be deleted twice. The keys are already unique, so emplace never drops a value.
    members.emplace(key, std::unique_ptr<Value>(value));
  }
}

Object::Object(const Object& other) : Value() { update(other); }

Object& Object::operator=(const Object& other) {
  // Without this test, self-assignment would swap the members away and then copy from the emptied
  // object.
  if (this != &other) {
    Members copy;
    // The old members live in `copy` until the block ends. `other` may therefore be an object
    // nested inside this one: it is cloned before it is destroyed.
    copy.swap(members);
    update(other);
  }
  return *this;
}

Object::~Object() = default;

Object& Object::update(const Object& other) {
  for (const auto& [key, value] : other.members) {
    VIMO_ASSERT(value != nullptr);
    // Updating {"a":1,"b":2} with {"b":3,"c":4} gives a 1, b 3 and c 4. The values are clones, so
    // the two objects share nothing afterwards.
    members[key] = value->clone();
  }
  return *this;
}

Member Object::get(const std::string& key) { return Member(members, key); }

Value& Object::at(const std::string& key) {
  Value* value = find(key);
  if (value == nullptr) throw MissingMember(key);
  return *value;
}

const Value& Object::at(const std::string& key) const {
  const Value* value = find(key);
  if (value == nullptr) throw MissingMember(key);
  return *value;
}

Value* Object::find(const std::string& key) {
  auto found = members.find(key);
  return found == members.end() ? nullptr : found->second.get();
}

const Value* Object::find(const std::string& key) const {
  auto found = members.find(key);
  return found == members.end() ? nullptr : found->second.get();
}

std::unique_ptr<Value> Object::clone() const {
  auto copy = std::make_unique<Object>();
  copy->members.reserve(members.size());
  for (const auto& [key, value] : members) {
    VIMO_ASSERT(value != nullptr);
    copy->members.emplace(key, value->clone());
  }
  return copy;
}

// Members come out in the map's iteration order, so two equal objects can give different text;
// compare them with equals, not by their text.
void Object::write(std::ostream& out) const {
  out.put('{');
  bool first = true;
  std::string key_text;
  for (const auto& [key, value] : members) {
    if (!first) out.put(',');
    first = false;
    key_text.clear();
    detail::append_quoted(key_text, key.data(), key.size(), detail::Slash::escaped);
    key_text += ':';
    write_text(out, key_text);
    value->write(out);
  }
  out.put('}');
}

// Here *this is a const Object, which selects the Object overload on the other side. Each kind
// repeats this line because the base class could not supply the concrete type.
bool Object::equals(const Value& other) const { return other.equals(*this); }

bool Object::equals(const Object& other) const {
  // Keys are unique, so equal sizes and every key found in the other object prove that the key
  // sets are the same; no second pass is needed.
  if (members.size() != other.members.size()) return false;
  for (const auto& [key, value] : members) {
    const Value* theirs = other.find(key);
    if (theirs == nullptr || !theirs->equals(*value)) return false;
  }
  return true;
}

// Array

Array::Array(const std::vector<Value*>& adopted) {
  // With the room reserved, emplace_back does not have to allocate while a value is still held
  // only by its raw pointer.
  elements.reserve(adopted.size());
  for (Value* value : adopted) {
    VIMO_ASSERT(value != nullptr);
    elements.emplace_back(value);
  }
}

Array::~Array() = default;

void Array::push_back(std::unique_ptr<Value> value) {
  VIMO_ASSERT(value != nullptr);
  elements.push_back(std::move(value));
}

std::unique_ptr<Value> Array::clone() const {
  auto copy = std::make_unique<Array>();
  copy->elements.reserve(elements.size());
  for (const auto& element : elements) copy->elements.push_back(element->clone());
  return copy;
}

void Array::write(std::ostream& out) const {
  out.put('[');
  bool first = true;
  for (const auto& element : elements) {
    if (!first) out.put(',');
    first = false;
    element->write(out);
  }
  out.put(']');
}

bool Array::equals(const Value& other) const { return other.equals(*this); }

bool Array::equals(const Array& other) const {
  // Must come first, since the loop indexes both arrays by the length of this one. Order counts:
  // [1,2] differs from [2,1].
  if (elements.size() != other.elements.size()) return false;
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (!elements[i]->equals(*other.elements[i])) return false;
  return true;
}

Value& Array::element(std::size_t index) {
  // With three elements, index 2 is the last one accepted and 3 throws. The index is unsigned, so
  // a negative number converted to it fails here too.
  if (index >= elements.size()) throw MissingElement(index, elements.size());
  return *elements[index];
}

// Scalars

std::unique_ptr<Value> String::clone() const { return std::make_unique<String>(text); }

void String::write(std::ostream& out) const {
  std::string quoted;
  // Slashes are escaped as well, so the text a/b is written as "a\/b"; the parser turns it back
  // into a/b.
  detail::append_quoted(quoted, text.data(), text.size(), detail::Slash::escaped);
  write_text(out, quoted);
}

bool String::equals(const Value& other) const { return other.equals(*this); }
bool String::equals(const String& other) const { return text == other.text; }

std::unique_ptr<Value> Integer::clone() const { return std::make_unique<Integer>(value); }

void Integer::write(std::ostream& out) const {
  std::string digits;
  detail::append_integer(digits, value);
  write_text(out, digits);
}

bool Integer::equals(const Value& other) const { return other.equals(*this); }
bool Integer::equals(const Integer& other) const { return value == other.value; }

std::unique_ptr<Value> Real::clone() const { return std::make_unique<Real>(value); }

void Real::write(std::ostream& out) const {
  std::string digits;
  // A whole value keeps its fraction or exponent and so parses back as a Real, not an Integer. An
  // infinity or NaN is written as null and comes back as a Null.
  detail::append_real(digits, value);
  write_text(out, digits);
}

bool Real::equals(const Value& other) const { return other.equals(*this); }
// Plain double comparison: 0.0 equals -0.0, and a NaN differs even from itself, so a tree that
// holds one does not equal its own clone.
bool Real::equals(const Real& other) const { return value == other.value; }

std::unique_ptr<Value> Boolean::clone() const { return std::make_unique<Boolean>(value); }

void Boolean::write(std::ostream& out) const { write_text(out, value ? "true" : "false"); }

bool Boolean::equals(const Value& other) const { return other.equals(*this); }
bool Boolean::equals(const Boolean& other) const { return value == other.value; }

std::unique_ptr<Value> Null::clone() const { return std::make_unique<Null>(); }

void Null::write(std::ostream& out) const { write_text(out, "null"); }

bool Null::equals(const Value& other) const { return other.equals(*this); }
bool Null::equals(const Null&) const { return true; }

}  // namespace dom
}  // namespace json
}  // namespace vimo
