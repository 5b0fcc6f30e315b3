#include "vimo/serialization/time_format.hh"

#include <locale>
#include <sstream>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "vimo/serialization/errors.hh"

namespace vimo {
namespace serialization {

namespace {

constexpr const char* output_pattern = "%Y-%m-%dT%H:%M:%S.%fZ";
constexpr const char* input_pattern = "%Y-%m-%dT%H:%M:%S%F";
constexpr const char* utc_designator = "Z";
constexpr const char* unreadable_reason = "unreadable time: ";
constexpr const char* suffix_reason = "unexpected text after the time: ";

const std::locale& output_locale() {
  // The locale owns the facet.
  static const std::locale locale(std::locale::classic(),
                                  new boost::posix_time::time_facet(output_pattern));
  return locale;
}

const std::locale& input_locale() {
  static const std::locale locale(std::locale::classic(),
                                  new boost::posix_time::time_input_facet(input_pattern));
  return locale;
}

bool digits(const std::string& text, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

}  // namespace

std::string format_time(const boost::posix_time::ptime& time) {
  std::ostringstream text;
  text.imbue(output_locale());
  text << time;
  return text.str();
}

boost::posix_time::ptime parse_time(const std::string& field, const std::string& text) {
  std::istringstream stream(text);
  stream.imbue(input_locale());
  boost::posix_time::ptime time;
  stream >> time;
  if (stream.fail()) throw InvalidValueError(field, unreadable_reason + text);
  std::string rest;
  std::getline(stream, rest);
  if (!stream.eof()) {
    // A line break inside the text: what follows it is more suffix.
    std::string more((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    throw InvalidValueError(field, suffix_reason + rest + "\n" + more);
  }
  if (rest.empty() || rest == utc_designator) return time;
  if (rest.size() == 5 && (rest[0] == '+' || rest[0] == '-') && digits(rest, 1, 4)) {
    int hours = (rest[1] - '0') * 10 + (rest[2] - '0');
    int minutes = (rest[3] - '0') * 10 + (rest[4] - '0');
    if (minutes >= 60) throw InvalidValueError(field, suffix_reason + rest);
    boost::posix_time::time_duration offset =
        boost::posix_time::hours(hours) + boost::posix_time::minutes(minutes);
    // The text is local time at that offset: UTC is the time minus it.
    return rest[0] == '+' ? time - offset : time + offset;
  }
  throw InvalidValueError(field, suffix_reason + rest);
}

}  // namespace serialization
}  // namespace vimo
