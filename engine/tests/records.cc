/*
 * Checks the engine's plain records against their constructors. Each test builds a record from
 * fixed arguments, then reads back its fields and its printed form. The two transaction tests also
 * copy a record, destroy the source and go on reading the copy, so a member that still pointed
 * into the source would show.
 */
#include "engine/records.hh"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

// Prints through the base class reference, so one helper serves the three record types and the
// text still comes from the derived record.
std::string text(const engine::RecordBase& record) {
  std::ostringstream out;
  out << record;
  return out.str();
}

// The fixed numbers come back in the printed form: 7, 1, 2 and 3 give "PeerTransaction(7, 1,
// sender: 2, 3)". The recipient and the device get random ids on every call.
engine::PeerTransaction peer(const std::list<std::string>& files, const vimo::UUID& sender) {
  return engine::PeerTransaction(7, 1, 2, sender, 3, vimo::UUID::random(), 1.5e9, files, 42, true,
                                 "hello", {"laptop", vimo::UUID::random()}, "srv-1");
}

TEST(Records, PeerTransactionCopySharesNothingWithTheOriginal) {
  std::list<std::string> files;
  for (int i = 0; i < 200; ++i) files.push_back("file number " + std::to_string(i) + " of many");
  auto original = std::make_unique<engine::PeerTransaction>(peer(files, vimo::UUID()));
  engine::PeerTransaction copy(*original);
  // The address is kept only for the comparison below and is not read through after the reset.
  const std::string* first = &original->files.front();
  original.reset();  // ASan reports any part of the copy that pointed into it
  ASSERT_EQ(copy.files.size(), 200u);
  EXPECT_NE(&copy.files.front(), first);
  EXPECT_EQ(copy.files.back(), "file number 199 of many");
  EXPECT_EQ(copy.sender_device, "nil");  // the nil device prints short
  EXPECT_EQ(copy.recipient_device.size(), 36u);
  EXPECT_EQ(copy.device.name, "laptop");
  EXPECT_EQ(text(copy), "PeerTransaction(7, 1, sender: 2, 3)");

  engine::PeerTransaction empty = peer({}, vimo::UUID::random());
  engine::PeerTransaction empty_copy(empty);
  EXPECT_TRUE(empty_copy.files.empty());
}

TEST(Records, LinkOptionalTextsCountAndTitle) {
  std::string title = "holiday";
  auto original = std::make_unique<engine::LinkTransaction>(
      1, title, 2.0, std::string(""), std::string("note"), 1, 0, 4, vimo::UUID(), "https://l/x",
      "srv-2", false);
  EXPECT_TRUE(title.empty());  // taken over
  EXPECT_FALSE(original->label);
  EXPECT_EQ(*original->note, "note");
  EXPECT_EQ(original->device, "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(text(*original), "LinkTransaction(1, <no name>, 4, files: 1 file)");

  engine::LinkTransaction copy(*original);
  original.reset();
  EXPECT_FALSE(copy.label);
  EXPECT_EQ(*copy.note, "note");
  EXPECT_EQ(copy.title, "holiday");

  for (int count : {0, 2}) {
    // The constructor empties the title it is given, so it needs a named string, and a fresh one
    // on every turn.
    std::string t = "t";
    engine::LinkTransaction link(2, t, 0, std::string("named"), boost::none, count, 0, 0,
                                 vimo::UUID(), "", "", true);
    // Zero takes the plural as 2 does; the singular was checked above with a count of 1.
    EXPECT_EQ(text(link),
              "LinkTransaction(2, named, 0, files: " + std::to_string(count) + " files)");
  }
}

TEST(Records, UserDefaultsAndPrinting) {
  engine::User user(4, true, "Ada", "ada@x", "k4", true, false, true, boost::none, boost::none,
                    std::string("third"));
  // An extra text left unset reads back as an empty string, not as an optional without a value.
  EXPECT_EQ(user.extra_1, "");
  EXPECT_EQ(user.extra_3, "third");
  EXPECT_EQ(text(user), "User(4, Ada, pending, on, and contact)");
  engine::User empty;
  EXPECT_TRUE(empty.name.empty() && empty.key.empty() && empty.extra_1.empty());
}

}  // namespace
