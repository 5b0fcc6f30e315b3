#include "vimo/serialization/binary/streams/load_from_text.hh"

#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "vimo/serialization/binary/standard_forms.hh"
#include "vimo/serialization/binary/streams/holders.hh"
#include "vimo/tests/temporary_directory.hh"

namespace vs = vimo::serialization;

namespace {

struct Label : vs::SerializableAdapter<Label> {
  std::string text;
  bool refuse = false;  // reading fails with a standard exception
};

}  // namespace

template <>
struct vimo::serialization::BinaryForm<Label> {
  static constexpr TagRule tag_rule = TagRule::fixed;
  static void write(ObjectWriter& out, const Label& label) { out.write(label.text); }
  static void read(ObjectReader& in, Label& label, VersionTag) {
    if (label.refuse) throw std::out_of_range("refused on purpose");
    in.read(label.text);
  }
};

namespace {

TEST(LoadFromText, FillsTheObject) {
  Label stored;
  stored.text = "a label";
  Label loaded;
  vs::load_from_text(loaded, vs::to_armoured(stored));
  EXPECT_EQ(loaded.text, "a label");
}

TEST(LoadFromText, FailuresAreTheSystemsErrors) {
  Label empty;
  EXPECT_THROW(vs::load_from_text(empty, ""), vimo::Exception);
  Label refusing;
  refusing.refuse = true;
  try {
    vs::load_from_text(refusing, vs::to_armoured(Label()));
    FAIL();
  } catch (const vimo::Exception& error) {
    EXPECT_STREQ(error.what(), "refused on purpose");
  }
  // Characters outside the alphabet: the reader's own message.
  Label garbage;
  EXPECT_THROW(vs::load_from_text(garbage, "!!!!"), vimo::Exception);
}

TEST(FileExists, TellsWhatIsThere) {
  TemporaryDirectory directory;
  std::ofstream(directory / "file") << "x";
  struct Row {
    boost::filesystem::path path;
    bool exists;
  };
  const Row rows[] = {
      {directory.path, true},
      {directory / "file", true},
      {directory / "absent", false},
      {directory / "absent" / "below", false},
      {directory / "file" / "below", false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(vimo::fs::exists(vimo::TextValue(row.path.string())), row.exists) << row.path;
}

}  // namespace
