// The named fields of vimo::Version; the class itself lives with the
// support library's core.
#include "vimo/ids/version.hh"

#include "vimo/serialization/serializer.hh"

void vimo::Version::serialize(serialization::Serializer& serializer) {
  serializer.serialize("major", major);
  serializer.serialize("minor", minor);
  serializer.serialize("third", third);
}
