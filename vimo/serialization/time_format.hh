#pragma once
// The text form of times in documents.

#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

namespace vimo {
namespace serialization {

/// The document text of a time: "2014-03-04T05:06:07.000000Z" (UTC).
std::string format_time(const boost::posix_time::ptime& time);

/// Reads a document time: date and time with optional fraction, then
/// nothing, the UTC designator "Z", or an offset "+hhmm"/"-hhmm" that is
/// taken off to give UTC. Throws InvalidValueError naming `field`.
boost::posix_time::ptime parse_time(const std::string& field, const std::string& text);

}  // namespace serialization
}  // namespace vimo
