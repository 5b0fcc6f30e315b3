#include "vimo/json/serializer_out.hh"

#include <exception>
#include <locale>
#include <sstream>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "vimo/assert.hh"
#include "vimo/base64.hh"
#include "vimo/buffer.hh"
#include "vimo/exception.hh"
#include "vimo/json/json.hh"
#include "vimo/log.hh"
#include "vimo/serialization/errors.hh"
#include "vimo/serialization/time_format.hh"

namespace vimo {
namespace serialization {
namespace json {

using vimo::json::Array;
using vimo::json::Object;

namespace {

Object new_object() {
  Object object(10);
  object.max_load_factor(1.0);
  return object;
}

}  // namespace

SerializerOut::SerializerOut(std::ostream& output, const Version& version, bool versioned)
    : serialization::SerializerOut(output, version, versioned),
      uncaught_(std::uncaught_exceptions()) {
  current_.push_back(&root_);
}

SerializerOut::SerializerOut(std::ostream& output, bool versioned)
    : SerializerOut(output, Version(), versioned) {}

SerializerOut::~SerializerOut() {
  if (finished_) return;
  if (std::uncaught_exceptions() > uncaught_) {
    VIMO_LOG(2, "%s: writing interrupted, no document written", this);
    return;
  }
  try {
    finish();
  } catch (...) {
    VIMO_ERROR("%s: cannot write the document: %s", this, exception_string());
  }
}

void SerializerOut::finish() {
  if (finished_) return;
  finished_ = true;
  if (root_.empty()) root_ = new_object();
  vimo::json::write(output(), root_, true);
}

bool SerializerOut::enter(const std::string& name) {
  VIMO_LOG(2, "%s: enter %s", this, name);
  VIMO_ASSERT(!current_.empty());
  boost::any& place = *current_.back();
  if (place.empty()) {
    VIMO_LOG(3, "%s: new object for %s", this, name);
    place = new_object();
  }
  if (Object* object = boost::any_cast<Object>(&place)) {
    // A record nested in a versioned record body writes the version at the
    // same level again; the first one stays.
    if (name == version_key && object->count(name) != 0) {
      VIMO_LOG(3, "%s: %s already written", this, name);
      return false;
    }
    current_.push_back(&(*object)[name]);
    return true;
  }
  if (Array* array = boost::any_cast<Array>(&place)) {
    VIMO_LOG(3, "%s: new element of %s", this, name);
    array->emplace_back();
    current_.push_back(&array->back());
    return true;
  }
  VIMO_ASSERT_MSG(false, "%s: cannot enter field %s of a value", this, name);
  return false;
}

void SerializerOut::leave(const std::string& name) {
  VIMO_LOG(2, "%s: leave %s", this, name);
  VIMO_ASSERT(!current_.empty());
  // A field that received nothing (all of its fields were absent options)
  // is an empty object, which the text layer can write.
  if (current_.back()->empty()) *current_.back() = new_object();
  current_.pop_back();
}

void SerializerOut::serialize_array(const std::string& name, int,
                                    const std::function<void()>& element) {
  VIMO_LOG(2, "%s: collection %s", this, name);
  empty_place(name) = Array();
  element();
}

boost::any& SerializerOut::empty_place(const std::string& name) {
  VIMO_ASSERT(!current_.empty());
  boost::any& place = *current_.back();
  VIMO_ASSERT_MSG(place.empty(), "%s: field %s already holds %s", this, name,
                  vimo::json::write_indented(place));
  return place;
}

void SerializerOut::serialize_value(const std::string& name, std::int64_t& value) {
  empty_place(name) = value;
}

void SerializerOut::serialize_value(const std::string& name, std::uint64_t& value) {
  empty_place(name) = value;
}

void SerializerOut::serialize_value(const std::string& name, std::int32_t& value) {
  empty_place(name) = value;
}

void SerializerOut::serialize_value(const std::string& name, std::uint32_t& value) {
  empty_place(name) = value;
}

void SerializerOut::serialize_value(const std::string& name, std::int8_t& value) {
  empty_place(name) = std::int32_t(value);
}

void SerializerOut::serialize_value(const std::string& name, std::uint8_t& value) {
  empty_place(name) = std::int32_t(value);
}

void SerializerOut::serialize_value(const std::string& name, double& value) {
  empty_place(name) = value;
}

void SerializerOut::serialize_value(const std::string& name, bool& value) {
  empty_place(name) = value;
}

void SerializerOut::serialize_value(const std::string& name, std::string& value) {
  // Refused here, where the field is known, rather than when the document
  // is written.
  if (!vimo::json::detail::valid_utf8(value.data(), value.size()))
    throw InvalidValueError(name, "text is not valid UTF-8");
  empty_place(name) = value;
}

void SerializerOut::serialize_value(const std::string& name, Buffer& value) {
  empty_place(name) = vimo::base64::encode(value).string();
}

void SerializerOut::serialize_value(const std::string& name, boost::posix_time::ptime& value) {
  empty_place(name) = format_time(value);
}

void SerializerOut::serialize_option(const std::string&, bool present,
                                     const std::function<void()>& fill) {
  if (present) fill();
}

}  // namespace json
}  // namespace serialization
}  // namespace vimo
