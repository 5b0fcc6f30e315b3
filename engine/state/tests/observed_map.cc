/*
 * Checks which signals a map of records emits, in what order, and what a failed call leaves alone.
 * A Recorder connects to the map's signals and turns each emission into a line of text, so a test
 * can compare a whole sequence at once. Insert is silent and erase emits removed and then changed,
 * while a reload built from clear and insert has to emit reset and changed itself. Contact covers
 * text keys, and Device covers UUID keys with a value that has listeners of its own.
 */
#include "engine/state/observed_map.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vimo/ids/uuid.hh"
#include "vimo/lifetime/observed_value.hh"

namespace {

// Records of the shapes the client state keeps: keyed by their first text,
// and keyed by an identifier with an observed name.
struct Contact {
  std::string address;
  std::string label;
};
// insert() is handed the record alone, so its key comes from this overload; the one for Device
// returns a UUID to match that map's key type.
std::string observed_key(const Contact& c) { return c.address; }

struct Device {
  vimo::UUID id;
  vimo::ObservedValue<std::string> name;
};
vimo::UUID observed_key(const Device& d) { return d.id; }

// The connected slots hold this pointer, so a Recorder must stay in place for as long as the
// watched map may emit.
struct Recorder {
  std::vector<std::string> events;
  template <class Map>
  void watch(Map& map) {
    // No test expects an "added" line; the connection is there so that an unwanted emission would
    // show up in events.
    map.added.connect([this](const Contact& c) { events.push_back("added " + c.address); });
    map.removed.connect([this](const std::string& k) { events.push_back("removed " + k); });
    map.reset.connect([this] { events.push_back("reset"); });
    map.changed.connect([this] { events.push_back("changed"); });
  }
};

// The client state's reload, written against the signal contract.
void reload(engine::ObservedMap<std::string, Contact>& map, const std::vector<Contact>& list) {
  if (map.entries.empty() && list.empty()) return;
  // Clearing entries directly bypasses erase(), so listeners get no removed signal per record,
  // just the one reset below.
  map.entries.clear();
  // A repeated address would throw here, after the old entries are gone and before either signal
  // is emitted.
  for (const Contact& c : list) map.insert(c);
  map.reset();
  map.changed();
}

TEST(ObservedMap, InsertEmitsNothingAndDuplicateRaisesLeavingMapAndArgument) {
  engine::ObservedMap<std::string, Contact> map;
  Recorder recorder;
  recorder.watch(map);
  auto it = map.insert(Contact{"a@x", "A"});
  EXPECT_EQ(it->second.label, "A");

  Contact copy{"a@x", "copy"};
  EXPECT_THROW(map.insert(copy), vimo::Error);
  Contact moved{"a@x", "moved"};
  try {
    map.insert(std::move(moved));
    FAIL() << "duplicate accepted";
  } catch (const vimo::Error& e) {
    EXPECT_NE(std::string(e.what()).find("a@x"), std::string::npos);
  }
  // The failed moving insert took nothing from its argument.
  EXPECT_EQ(moved.address, "a@x");
  EXPECT_EQ(moved.label, "moved");
  EXPECT_EQ(map.entries.size(), 1u);
  EXPECT_EQ(map.entries.at("a@x").label, "A");
  EXPECT_TRUE(recorder.events.empty());

  Contact fresh{"b@x", "B"};
  map.insert(std::move(fresh));
  EXPECT_EQ(map.entries.at("b@x").label, "B");
}

TEST(ObservedMap, EraseRemovesBeforeAnnouncing) {
  engine::ObservedMap<std::string, Contact> map;
  map.insert(Contact{"a@x", "A"});
  map.insert(Contact{"b@x", "B"});
  Recorder recorder;
  recorder.watch(map);
  // Starts as true so that the check below also fails if the slot never runs.
  bool found_in_slot = true;
  map.removed.connect([&](const std::string& k) { found_in_slot = map.entries.count(k) != 0; });
  map.erase(map.entries.find("a@x"));
  EXPECT_FALSE(found_in_slot);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"removed a@x", "changed"}));
  EXPECT_EQ(map.entries.size(), 1u);
}

TEST(ObservedMap, EraseWithThrowingSlotHasRemovedAndSkipsChanged) {
  engine::ObservedMap<std::string, Contact> map;
  map.insert(Contact{"a@x", "A"});
  int changed = 0;
  map.removed.connect([](const std::string&) { throw std::runtime_error("slot"); });
  map.changed.connect([&] { ++changed; });
  // The slot's exception travels out through erase(), which is why changed is never reached
  // although the entry is already gone.
  EXPECT_THROW(map.erase(map.entries.begin()), std::runtime_error);
  EXPECT_TRUE(map.entries.empty());
  EXPECT_EQ(changed, 0);
}

TEST(ObservedMap, ReloadSignals) {
  engine::ObservedMap<std::string, Contact> map;
  Recorder recorder;
  recorder.watch(map);
  reload(map, {});
  EXPECT_TRUE(recorder.events.empty());
  reload(map, {{"a@x", "A"}, {"b@x", "B"}});
  EXPECT_EQ(map.entries.size(), 2u);
  reload(map, {});
  EXPECT_TRUE(map.entries.empty());
  // The first reload, empty to empty, adds nothing; filling with two records and then emptying add
  // one reset and changed pair each.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"reset", "changed", "reset", "changed"}));
}

TEST(ObservedMap, IdentifierKeyedRecordsKeepTheirNameListenersApart) {
  engine::ObservedMap<vimo::UUID, Device> map;
  int map_changes = 0;
  map.changed.connect([&] { ++map_changes; });
  Device d;
  d.id = vimo::UUID::random();
  d.name.value = "laptop";
  int name_changes = 0;
  d.name.changed.connect([&](const std::string&) { ++name_changes; });
  auto it = map.insert(d);
  // Setting a field through the iterator does not pass through the map, so the map's own changed
  // count stays at 0 as well.
  it->second.name.set("desk");
  EXPECT_EQ(name_changes, 0);  // the stored copy has no listeners
  EXPECT_EQ(map_changes, 0);
  // d still carries the id of the stored copy, so this is a duplicate, and the refused move must
  // leave its name intact.
  EXPECT_THROW(map.insert(std::move(d)), vimo::Error);
  EXPECT_EQ(d.name.value, "laptop");
}

}  // namespace
