// Holders binding writers and readers to files and strings, and the
// interfaces through which a class writes itself.
#include "vimo/serialization/binary/streams/holders.hh"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <boost/filesystem.hpp>

#include "vimo/serialization/binary/file_set_form.hh"
#include "vimo/serialization/binary/standard_forms.hh"
#include "vimo/serialization/binary/streams/serializable.hh"
#include "vimo/tests/serialization/binary/stream_helpers.hh"

namespace vs = vimo::serialization;

namespace {

// A class that offers both encodings on its own.
struct Note : vs::SerializableAdapter<Note>, vs::BinarySerializableAdapter<Note> {
  std::string title;
  vimo::Buffer body;
};

}  // namespace

template <>
struct vimo::serialization::BinaryForm<Note> {
  static constexpr TagRule tag_rule = TagRule::fixed;
  static void write(ObjectWriter& out, const Note& note) {
    out.write(note.title);
    out.write_object(note.body);
  }
  static void read(ObjectReader& in, Note& note, VersionTag) {
    in.read(note.title);
    in.read_object(note.body);
  }
};

TEST(BinaryHolders, StringWriterAssignsItsTargetWhenDestroyed) {
  std::string target = "before";
  {
    vs::BinaryStringWriter holder(target);
    holder.writer().write(std::uint16_t{0x0201});
    EXPECT_EQ(target, "before");
  }
  EXPECT_EQ(binary_test::hex(target), "01 02");
}

TEST(BinaryHolders, StringReaderKeepsItsOwnCopy) {
  std::string text = vs::to_binary(vimo::Version(4, 5, 6));
  vs::BinaryStringReader holder(text);
  text.assign(5, '\xff');
  vimo::Version version;
  holder.reader().read_object(version);
  EXPECT_EQ(version, vimo::Version(4, 5, 6));
  EXPECT_TRUE(holder.at_end());
}

TEST(BinaryHolders, FileRoundTripAndMissingFile) {
  auto dir = boost::filesystem::temp_directory_path() /
             boost::filesystem::unique_path("binary-holders-%%%%%%%%");
  boost::filesystem::create_directories(dir);
  std::string path = (dir / "set").string();
  vs::FileSetForm set{3, 4, {{"a", 1}}};
  {
    vs::BinaryFileWriter file(path);
    file.writer().write_object(set);
    file.close();
  }
  EXPECT_EQ(boost::filesystem::file_size(path), vs::to_binary(set).size());
  vs::FileSetForm back;
  {
    vs::BinaryFileReader file(path);
    file.reader().read_object(back);
  }
  EXPECT_EQ(back, set);
  // A truncated file is a short read, not an allocation of what it
  // announces.
  boost::filesystem::resize_file(path, 20);
  {
    vs::BinaryFileReader file(path);
    vs::FileSetForm cut;
    EXPECT_THROW(file.reader().read_object(cut), vs::ShortReadError);
  }
  EXPECT_THROW(vs::BinaryFileReader((dir / "absent").string()), std::exception);
  boost::filesystem::remove_all(dir);
}

TEST(BinarySerializable, ObjectsWriteThemselvesInEitherEncoding) {
  Note a;
  a.title = "one";
  a.body = vimo::Buffer("x", 1);
  Note b;
  b.title = "two";
  std::ostringstream text;
  const vs::Serializable& armoured_a = a;
  const vs::Serializable& armoured_b = b;
  armoured_a.serialize(text);
  armoured_b.serialize(text);
  EXPECT_EQ(text.str(), vs::to_armoured(a) + vs::to_armoured(b));

  std::istringstream in(text.str());
  Note first, second;
  static_cast<vs::Serializable&>(first).deserialize(in);
  static_cast<vs::Serializable&>(second).deserialize(in);
  EXPECT_EQ(first.title, "one");
  EXPECT_EQ(first.body.string(), "x");
  EXPECT_EQ(second.title, "two");

  std::ostringstream raw;
  static_cast<const vs::BinarySerializable&>(a).serialize(raw);
  EXPECT_EQ(raw.str(), vs::to_binary(a));
  std::istringstream raw_in(raw.str());
  Note third;
  static_cast<vs::BinarySerializable&>(third).deserialize(raw_in);
  EXPECT_EQ(third.title, "one");
}

namespace {

// A handle owning an implementation through its base class, the way key
// handles hold their algorithm's implementation.
struct Shape {
  virtual ~Shape() = default;
  virtual std::uint32_t code() const = 0;
};

struct Circle : Shape, vs::SerializableAdapter<Circle>, vs::BinarySerializableAdapter<Circle> {
  std::uint32_t code() const override { return 3; }
  std::uint64_t radius = 0;
};

struct ShapeHandle {
  std::unique_ptr<Shape> shape;
};

}  // namespace

template <>
struct vimo::serialization::BinaryForm<Circle> {
  static constexpr TagRule tag_rule = TagRule::fixed;
  static void write(ObjectWriter& out, const Circle& c) { out.write(c.radius); }
  static void read(ObjectReader& in, Circle& c, VersionTag) { in.read(c.radius); }
};

template <>
struct vimo::serialization::BinaryForm<ShapeHandle> {
  static constexpr TagRule tag_rule = TagRule::fixed;
  static void write(ObjectWriter& out, const ShapeHandle& h) {
    out.write_checked(h.shape->code());
    write_virtual(out, *h.shape);
  }
  static void read(ObjectReader& in, ShapeHandle& h, VersionTag) {
    std::uint16_t code = 0;
    in.read(code);
    check_format<ShapeHandle>(code == 3, "unknown shape");
    auto shape = std::make_unique<Circle>();
    read_virtual(in, *shape);
    h.shape = std::move(shape);
  }
};

TEST(BinarySerializable, MembersHeldThroughABaseClassUseTheirOwnInterface) {
  ShapeHandle handle;
  auto circle = std::make_unique<Circle>();
  circle->radius = 9;
  handle.shape = std::move(circle);
  const std::string raw = vs::to_binary(handle);
  EXPECT_EQ(binary_test::hex(raw), "00 00 03 00 00 00 09 00 00 00 00 00 00 00");
  ShapeHandle back;
  vs::from_binary(raw, back);
  EXPECT_EQ(dynamic_cast<Circle&>(*back.shape).radius, 9u);
  ShapeHandle armoured;
  vs::from_armoured(vs::to_armoured(handle), armoured);
  EXPECT_EQ(dynamic_cast<Circle&>(*armoured.shape).radius, 9u);
}
