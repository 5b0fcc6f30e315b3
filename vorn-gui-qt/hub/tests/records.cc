// The device and recipient records.
#include "vorn-gui-qt/hub/models/device.hh"
#include "vorn-gui-qt/hub/models/recipient.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace {

using vorn::Device;
using vorn::Recipient;

// Checks the two records on their own, without a hub or a service: how a Device derives its kind,
// shown name and sync time from its arguments, and how a Recipient compares, sorts, matches,
// hashes and prints. printed() sends an object through its stream operator, so that the tests can
// compare the text. The naming and equality rules stand in tables, and a failing row names itself.
std::string printed(const vimo::Printable& object) {
  std::ostringstream out;
  out << object;
  return out.str();
}

// The id is fixed, so a test that needs two distinct devices has to build the second one itself.
Device device(const std::string& name, const boost::optional<std::string>& os,
              const boost::optional<std::int64_t>& micros = boost::none) {
  return Device(vimo::UUID("0f0e0d0c-0b0a-0908-0706-050403020100"), name, os, micros);
}

TEST(DeviceRecord, KindAndNameBySystem) {
  struct Row {
    boost::optional<std::string> os;
    std::string name;
    int kind;
    const char* shown;
  };
  // The kind follows from the system alone. The name is replaced only when the whole of it is a
  // generated one, which need not name the system: "new device" on a Mac becomes "My Mac".
  const Row rows[] = {
      {std::string("Android"), "Android device", Device::kind_android, "My Android"},
      {std::string("iOS"), "iOS device", Device::kind_ios, "My iPhone"},
      {std::string("Mac"), "new device", Device::kind_mac, "My Mac"},
      {std::string("Windows"), "windows DEVICE", Device::kind_windows, "My PC"},
      {std::string("Linux"), "Linux device", Device::kind_linux, "My Linux computer"},
      // Systems compare exactly; the generated-name test ignores case.
      {std::string("android"), "ANDROID device", Device::kind_other, "My computer"},
      {std::string("BeOS"), "unknown device", Device::kind_other, "My computer"},
      {boost::none, "new device", Device::kind_other, "My computer"},
      // Names a person gave stay, also when they hold a generated one.
      {std::string("Linux"), "Ada's laptop", Device::kind_linux, "Ada's laptop"},
      {std::string("Linux"), "my Linux device at work", Device::kind_linux,
       "my Linux device at work"},
      {std::string("Linux"), "Zoë's Linux device", Device::kind_linux, "Zoë's Linux device"},
  };
  for (const Row& row : rows) {
    Device d = device(row.name, row.os);
    EXPECT_EQ(row.kind, d.kind) << row.name;
    EXPECT_EQ(QString::fromUtf8(row.shown), d.name) << row.name;
    // A missing system must give a null string, not merely an empty one.
    EXPECT_EQ(row.os.has_value(), !d.os.isNull()) << row.name;
  }
}

TEST(DeviceRecord, IdTextAndSyncTime) {
  // 1900000 microseconds are cut to whole seconds, not rounded up to 2.
  Device d = device("x", std::string("Linux"), 1900000);
  EXPECT_EQ(QStringLiteral("0f0e0d0c-0b0a-0908-0706-050403020100"), d.id);
  EXPECT_EQ(1, d.last_sync.toSecsSinceEpoch()) << "1.9 s after the epoch is second 1";
  EXPECT_EQ(0, device("x", boost::none).last_sync.toSecsSinceEpoch()) << "no time: the epoch";
  EXPECT_EQ("Device(x, Linux)", printed(d));
  EXPECT_EQ("Device(x, )", printed(device("x", boost::none)));
}

TEST(RecipientRecord, EqualityIsDecidedByTheLeftOperand) {
  Device laptop = device("laptop", std::string("Linux"));
  Device other =
      Device(vimo::UUID("00000000-0000-0000-0000-0000000000aa"), "b", boost::none, boost::none);
  Recipient person(7), own_device(7, laptop), other_device(7, other),
      mail(0, boost::none, QStringLiteral("ada@example.com")),
      mail_upper(0, boost::none, QStringLiteral("Ada@example.com"));
  // The members are references. The recipients written directly into the rows live as long as the
  // array, because brace initialization of an aggregate extends them; a constructor here would
  // leave them dangling.
  struct Row {
    const Recipient& left;
    const Recipient& right;
    bool equal;
  };
  // A left side with a device needs that device on the right, one with just an address needs the
  // same address, case included, and one with neither compares user ids. So 7 equals 7 with a
  // laptop but not the reverse, and Recipient(0) equals mail, whose id is 0 too.
  const Row rows[] = {
      {person, own_device, true},
      {own_device, person, false},
      {own_device, own_device, true},
      {own_device, other_device, false},
      {mail, mail, true},
      {mail, mail_upper, false},
      {mail, person, false},
      {person, Recipient(8), false},
      {Recipient(0), mail, true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.equal, row.left == row.right)
        << printed(row.left) << " == " << printed(row.right);
}

TEST(RecipientRecord, OrderMatchesHashAndPrint) {
  std::vector<Recipient> list{Recipient(7), Recipient(0, boost::none, QStringLiteral("a@b.c")),
                              Recipient(3)};
  std::sort(list.begin(), list.end());
  // Sorted by user id from 7, 0, 3; the recipient known by address alone has id 0 and comes first.
  EXPECT_EQ(0u, list[0].user_id);
  EXPECT_EQ(3u, list[1].user_id);
  EXPECT_EQ(7u, list[2].user_id);

  Device laptop = device("laptop", std::string("Linux"));
  Recipient own(7, laptop, QStringLiteral("a@b.c"));
  EXPECT_TRUE(own.matches(laptop.id));
  EXPECT_FALSE(own.matches(QStringLiteral("a@b.c"))) << "the device decides";
  EXPECT_FALSE(Recipient(7).matches(QStringLiteral("7")));
  EXPECT_TRUE(Recipient(0, boost::none, QStringLiteral("a@b.c")).matches(QStringLiteral("a@b.c")));
  EXPECT_TRUE(own.has_user(7));

  EXPECT_EQ("device(Device(laptop, Linux))", printed(own)) << "the device alone";
  // Above the largest signed 32-bit number, 2147483647, so a signed conversion on the way to the
  // text would show.
  EXPECT_EQ("user(4000000000)", printed(Recipient(4000000000u)));
  EXPECT_EQ("mail(*@example.com)",
            printed(Recipient(0, boost::none, QStringLiteral("ada@example.com"))))
      << "the domain only";
  EXPECT_EQ("mail(*)", printed(Recipient(0, boost::none, QString())));

  EXPECT_EQ(hash_value(Recipient(7)), hash_value(Recipient(7)));
  EXPECT_NE(hash_value(Recipient(7)), hash_value(Recipient(8)));
  // Recipient(7) == own holds, yet the hashes differ: a hashed container cannot be relied on to
  // find a device's recipient by its user alone.
  EXPECT_NE(hash_value(Recipient(7)), hash_value(own));
  EXPECT_NE(hash_value(Recipient(0, boost::none, QStringLiteral("a@b.c"))),
            hash_value(Recipient(0, boost::none, QStringLiteral("A@b.c"))));
}

}  // namespace
