#pragma once
// How a class is laid out in the binary object format.
//
// Every class written with `write_object` and read with `read_object` has a
// specialization of BinaryForm. The format itself supplies the forms of
// buffers, versions, big numbers, sequences, pairs and the transfer file set
// (standard_forms.hh, file_set_form.hh); other libraries add theirs the same
// way, in their own headers, next to the class:
//
//     template <>
//     struct vimo::serialization::BinaryForm<crypto::Bytes> {
//       static constexpr TagRule tag_rule = TagRule::fixed;
//       static void write(ObjectWriter& out, const crypto::Bytes& bytes);
//       static void read(ObjectReader& in, crypto::Bytes& bytes, VersionTag tag);
//     };
//
// The writer puts the tag first and opens the object's trace; the reader
// reads the tag, opens the trace, checks the tag as `tag_rule` says and then
// calls `read` for the members. A form whose tag is not always 0
// (TagRule::own) also has `static VersionTag tag(const T&)`, and its `read`
// validates the tag itself, raising VersionError for one it does not know.
#include "vimo/serialization/binary/version_tag.hh"

namespace vimo {
namespace serialization {

class ObjectWriter;
class ObjectReader;

/// How a form treats its version tag.
enum class TagRule {
  /// Tag 0 written; any other tag read is a VersionError naming the class.
  fixed,
  /// The form writes its own tag (`tag`) and checks the one read (`read`).
  own,
  /// No tag in the stream (sequences, pairs).
  none,
};

template <class T, class Enable = void>
struct BinaryForm;

/// Names big numbers in messages and traces; they have no class of ours.
struct BigNumber {};

}  // namespace serialization
}  // namespace vimo
