// A file set written from where its pairs are kept gives the bytes of the
// FileSetForm and PairList forms, and the counting writer their size.
#include "vimo/serialization/binary/file_set_form.hh"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "vimo/serialization/binary/streams/binary_writer.hh"
#include "vimo/serialization/binary/streams/counting_writer.hh"

namespace vs = vimo::serialization;

namespace {

// What `write` writes through a BinaryWriter.
template <class Write>
std::string written(const Write& write) {
  std::ostringstream out;
  vs::BinaryWriter writer(out);
  write(writer);
  return out.str();
}

// Each pair's text is written in two parts, split `at` bytes in (or where
// it ends), as a path kept as its folder and its name is.
void write_split(vs::ObjectWriter& out, const vs::PairList& pairs, std::uint32_t i,
                 std::size_t at) {
  const std::string& text = pairs[i].first;
  const std::size_t cut = std::min(at, text.size());
  out.write_joined(text.substr(0, cut), text.substr(cut));
  out.write(pairs[i].second);
}

const vs::FileSetForm sets[] = {
    {},
    {1, 0, {{"", 0}}},
    {2, 300, {{"a.txt", 5}, {"dir/b", 295}}},
    {3, 1ull << 40, {{std::string(70000, 'x'), 1ull << 40}, {"F/é/ü", 0}, {"F/c", 0}}},
};

TEST(FileSetForm, WrittenPairByPairGivesTheBytesOfTheWholeForm) {
  for (const auto& set : sets)
    for (std::size_t at : {0, 1, 2, 100000}) {
      const auto pairs = static_cast<std::uint32_t>(set.pairs.size());
      const auto each = [&](vs::ObjectWriter& out, std::uint32_t i) {
        write_split(out, set.pairs, i, at);
      };
      EXPECT_EQ(written([&](vs::ObjectWriter& out) {
                  vs::write_file_set(out, set.first, set.second, pairs, each);
                }),
                written([&](vs::ObjectWriter& out) { out.write_object(set); }))
          << pairs << " pairs split at " << at;
      EXPECT_EQ(written([&](vs::ObjectWriter& out) { vs::write_pair_list(out, pairs, each); }),
                written([&](vs::ObjectWriter& out) { out.write_object(set.pairs); }))
          << pairs << " pairs split at " << at;
    }
}

TEST(FileSetForm, TheCountingWriterCountsWhatIsWritten) {
  for (const auto& set : sets) {
    vs::CountingWriter count;
    count.write_object(set);
    EXPECT_EQ(count.size(), written([&](vs::ObjectWriter& out) { out.write_object(set); }).size());
  }
}

}  // namespace
