#pragma once
// Filling an object of a serializable class from its stored text, and
// telling whether a path names something.

#include <string>

#include "vimo/core/format.hh"
#include "vimo/serialization/binary/streams/serializable.hh"
#include "vimo/serialization/text_value.hh"

namespace vimo {
namespace serialization {

/// Reads `object` from `text`, the base64-armoured form its Serializable
/// interface reads, into an object that was just default-built.
/// `type` names the class in the trace. A failure of the reader that is
/// not one of the system's errors (a standard exception) is raised as
/// vimo::Exception with the same message; the system's errors pass through
/// unchanged. A null `object` fails an assertion.
void read_from_text(Serializable* object, const std::string& text, const std::string& type);

/// read_from_text for an object of class T.
///
///     crypto::PublicKey key;
///     vimo::serialization::load_from_text(key, stored_text);
template <class T>
void load_from_text(T& object, const std::string& text) {
  read_from_text(dynamic_cast<Serializable*>(&object), text, vimo::detail::type_name<T>());
}

}  // namespace serialization

namespace fs {

/// Whether a file, directory or anything else exists at the path, links
/// followed; an error while asking counts as absent. Traced at level 3.
bool exists(const TextValue& path);

}  // namespace fs
}  // namespace vimo
