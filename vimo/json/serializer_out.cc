#include "vimo/json/serializer_out.hh"

#include <algorithm>
#include <exception>
#include <ostream>

#include "vimo/bytes/base64.hh"
#include "vimo/bytes/buffer.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/log.hh"
#include "vimo/json/detail/text.hh"
#include "vimo/json/json.hh"
#include "vimo/lifetime/finally.hh"
#include "vimo/serialization/errors.hh"
#include "vimo/serialization/time_format.hh"

namespace vimo {
namespace serialization {
namespace json {

namespace {

using vimo::json::detail::append_integer;
using vimo::json::detail::append_quoted;
using vimo::json::detail::append_real;
using vimo::json::detail::Slash;

constexpr std::size_t initial_capacity = 4096;

}  // namespace

SerializerOut::SerializerOut(std::ostream& output, const Version& version, bool versioned)
    : serialization::SerializerOut(output, version, versioned),
      uncaught_(std::uncaught_exceptions()) {
  text_.reserve(initial_capacity);
  places_.push_back(Place{Place::State::empty, 0, 0});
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
  VIMO_ASSERT_MSG(places_.size() == 1, "%s: finished inside a field", this);
  end_place();
  text_ += vimo::json::terminator;
  std::ostream& out = output();
  out.write(text_.data(), std::streamsize(text_.size()));
  out.flush();
  // Stream failures are the stream's own business, as for vimo::json::write.
  out.clear();
}

bool SerializerOut::enter(const std::string& name) {
  VIMO_LOG(2, "%s: enter %s", this, name);
  VIMO_ASSERT(!places_.empty());
  Place& place = places_.back();
  switch (place.state) {
    case Place::State::empty:
      VIMO_LOG(3, "%s: new object for %s", this, name);
      text_ += '{';
      place.state = Place::State::object;
      place.count = members_.size();
      [[fallthrough]];
    case Place::State::object: {
      for (std::size_t i = place.count; i < members_.size(); ++i) {
        if (members_[i].key != name) continue;
        // A record nested in a versioned record body writes the version at
        // the same level again; the first one stays.
        if (name == version_key) {
          VIMO_LOG(3, "%s: %s already written", this, name);
          return false;
        }
        VIMO_ASSERT_MSG(false, "%s: field %s already holds %s", this, name,
                        text_.substr(members_[i].begin, members_[i].end - members_[i].begin));
      }
      if (!vimo::json::detail::valid_utf8(name.data(), name.size()))
        throw vimo::json::EncodingError("field name is not valid UTF-8");
      if (members_.size() > place.count) text_ += ',';
      members_.push_back(Member{name, text_.size(), 0});
      append_quoted(text_, name.data(), name.size(), Slash::plain);
      text_ += ':';
      break;
    }
    case Place::State::array:
      VIMO_LOG(3, "%s: new element of %s", this, name);
      if (place.count > 0) text_ += ',';
      ++place.count;
      break;
    case Place::State::scalar:
      VIMO_ASSERT_MSG(false, "%s: cannot enter field %s of a value", this, name);
  }
  places_.push_back(Place{Place::State::empty, text_.size(), 0});
  return true;
}

void SerializerOut::leave(const std::string& name) {
  VIMO_LOG(2, "%s: leave %s", this, name);
  VIMO_ASSERT(places_.size() > 1);
  end_place();
  places_.pop_back();
  if (places_.back().state == Place::State::object) members_.back().end = text_.size();
}

void SerializerOut::end_place() {
  Place& place = places_.back();
  switch (place.state) {
    case Place::State::empty:
      // A field that received nothing (all of its fields were absent
      // options) is an empty object.
      text_ += "{}";
      place.state = Place::State::object;
      break;
    case Place::State::object:
      close_object(place);
      break;
    case Place::State::scalar:
    case Place::State::array:
      break;
  }
}

void SerializerOut::close_object(Place& place) {
  const std::size_t first = place.count;
  const auto by_key = [](const Member& a, const Member& b) { return a.key < b.key; };
  if (!std::is_sorted(members_.begin() + std::ptrdiff_t(first), members_.end(), by_key)) {
    // Members go in key order: rewrite the object's text in place, its
    // length does not change.
    order_.clear();
    for (std::size_t i = first; i < members_.size(); ++i) order_.push_back(i);
    std::sort(order_.begin(), order_.end(),
              [this](std::size_t a, std::size_t b) { return members_[a].key < members_[b].key; });
    scratch_.clear();
    const std::size_t start = members_[first].begin;
    for (std::size_t i : order_) {
      const Member& member = members_[i];
      if (!scratch_.empty()) scratch_ += ',';
      scratch_.append(text_, member.begin, member.end - member.begin);
    }
    VIMO_ASSERT(start + scratch_.size() == text_.size());
    std::copy(scratch_.begin(), scratch_.end(), text_.begin() + std::ptrdiff_t(start));
  }
  members_.resize(first);
  text_ += '}';
}

void SerializerOut::serialize_array(const std::string& name, int,
                                    const std::function<void()>& element) {
  VIMO_LOG(2, "%s: collection %s", this, name);
  scalar_place(name);
  places_.back().state = Place::State::array;
  text_ += '[';
  // Closed also when an element fails, so that a caller who goes on writes
  // a whole document.
  SafeFinally close([this] { text_ += ']'; });
  element();
}

void SerializerOut::scalar_place(const std::string& name) {
  VIMO_ASSERT(!places_.empty());
  Place& place = places_.back();
  VIMO_ASSERT_MSG(place.state == Place::State::empty, "%s: field %s already holds %s", this, name,
                  text_.substr(place.start));
  place.state = Place::State::scalar;
}

void SerializerOut::serialize_value(const std::string& name, std::int64_t& value) {
  scalar_place(name);
  append_integer(text_, value);
}

void SerializerOut::serialize_value(const std::string& name, std::uint64_t& value) {
  scalar_place(name);
  append_integer(text_, value);
}

void SerializerOut::serialize_value(const std::string& name, std::int32_t& value) {
  scalar_place(name);
  append_integer(text_, value);
}

void SerializerOut::serialize_value(const std::string& name, std::uint32_t& value) {
  scalar_place(name);
  append_integer(text_, value);
}

void SerializerOut::serialize_value(const std::string& name, std::int8_t& value) {
  scalar_place(name);
  append_integer(text_, std::int32_t(value));
}

void SerializerOut::serialize_value(const std::string& name, std::uint8_t& value) {
  scalar_place(name);
  append_integer(text_, std::int32_t(value));
}

void SerializerOut::serialize_value(const std::string& name, double& value) {
  scalar_place(name);
  append_real(text_, value);
}

void SerializerOut::serialize_value(const std::string& name, bool& value) {
  scalar_place(name);
  text_ += value ? "true" : "false";
}

void SerializerOut::serialize_value(const std::string& name, std::string& value) {
  // Refused here, where the field is known, and before the place is taken.
  if (!vimo::json::detail::valid_utf8(value.data(), value.size()))
    throw InvalidValueError(name, "text is not valid UTF-8");
  scalar_place(name);
  append_quoted(text_, value.data(), value.size(), Slash::plain);
}

void SerializerOut::serialize_value(const std::string& name, Buffer& value) {
  std::string text = vimo::base64::encode(value).string();
  serialize_value(name, text);
}

void SerializerOut::serialize_value(const std::string& name, boost::posix_time::ptime& value) {
  std::string text = format_time(value);
  serialize_value(name, text);
}

void SerializerOut::serialize_option(const std::string&, bool present,
                                     const std::function<void()>& fill) {
  if (present) fill();
}

}  // namespace json
}  // namespace serialization
}  // namespace vimo
