#pragma once
// Binary forms of the support library's values and of the standard
// containers: byte buffers, versions, sequences and pairs.
//
//   vimo::Buffer       tag 0 · u64 length · the bytes
//   vimo::Version      tag 1 · major · minor · third (tag 0: no third byte)
//   std::vector<T>     u32 count · each element (no tag)
//   std::pair<A, B>    A · B (no tag)
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vimo/bytes/buffer.hh"
#include "vimo/core/assert.hh"
#include "vimo/ids/version.hh"
#include "vimo/serialization/binary/object_reader.hh"
#include "vimo/serialization/binary/object_writer.hh"

namespace vimo {
namespace serialization {

/// The fewest bytes an item of type T takes in a stream; bounds the element
/// counts a stream of known size can announce.
template <class T>
struct BinaryMinimumSize {
  static constexpr std::size_t value = 1;
};
template <>
struct BinaryMinimumSize<std::string> {
  static constexpr std::size_t value = 4;
};
template <class T>
struct BinaryMinimumSize<std::vector<T>> {
  static constexpr std::size_t value = 4;
};
template <class A, class B>
struct BinaryMinimumSize<std::pair<A, B>> {
  static constexpr std::size_t value = BinaryMinimumSize<A>::value + BinaryMinimumSize<B>::value;
};
template <>
struct BinaryMinimumSize<std::uint16_t> {
  static constexpr std::size_t value = 2;
};
template <>
struct BinaryMinimumSize<std::uint32_t> {
  static constexpr std::size_t value = 4;
};
template <>
struct BinaryMinimumSize<std::uint64_t> {
  static constexpr std::size_t value = 8;
};

template <>
struct BinaryForm<Buffer> {
  static constexpr TagRule tag_rule = TagRule::fixed;
  static void write(ObjectWriter& out, const Buffer& buffer);
  static void read(ObjectReader& in, Buffer& buffer, VersionTag tag);
};

template <>
struct BinaryForm<Version> {
  static constexpr TagRule tag_rule = TagRule::own;
  /// Always the three-component layout.
  static VersionTag tag(const Version&) { return VersionTag{1}; }
  static void write(ObjectWriter& out, const Version& version);
  /// Any tag is accepted; 0 is the older layout without the third byte.
  static void read(ObjectReader& in, Version& version, VersionTag tag);
};

/// Elements read are appended after those the sequence already holds.
template <class T, class Allocator>
struct BinaryForm<std::vector<T, Allocator>> {
  static constexpr TagRule tag_rule = TagRule::none;

  static void write(ObjectWriter& out, const std::vector<T, Allocator>& sequence) {
    VIMO_ASSERT_MSG(sequence.size() <= 0xFFFFFFFFu, "sequence of %s elements has no binary form",
                    sequence.size());
    out.write(static_cast<std::uint32_t>(sequence.size()));
    for (const T& element : sequence) out.write_item(element);
  }

  static void read(ObjectReader& in, std::vector<T, Allocator>& sequence, VersionTag) {
    std::uint32_t count = in.read_count(BinaryMinimumSize<T>::value);
    for (std::uint32_t i = 0; i < count; ++i) {
      T element{};
      in.read_item(element);
      sequence.push_back(std::move(element));
    }
  }
};

template <class A, class B>
struct BinaryForm<std::pair<A, B>> {
  static constexpr TagRule tag_rule = TagRule::none;

  static void write(ObjectWriter& out, const std::pair<A, B>& pair) {
    out.write_item(pair.first);
    out.write_item(pair.second);
  }

  static void read(ObjectReader& in, std::pair<A, B>& pair, VersionTag) {
    in.read_item(pair.first);
    in.read_item(pair.second);
  }
};

}  // namespace serialization
}  // namespace vimo
