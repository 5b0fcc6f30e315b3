/*
 * Checks that ObservedValue assigns and then notifies its listeners on each set(), even if the
 * value is unchanged. Listeners belong to one object: copying or assigning carries over the value
 * alone.
 */
#include "vimo/lifetime/observed_value.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ObservedValue, SetEmitsEveryTimeEvenWhenUnchanged) {
  vimo::ObservedValue<std::string> name;
  EXPECT_EQ(name.value, "");
  std::vector<std::string> seen;
  name.changed.connect([&](const std::string& v) { seen.push_back(v); });
  name.set("ada");
  name.set("ada");
  EXPECT_EQ(seen, (std::vector<std::string>{"ada", "ada"}));
  EXPECT_EQ(name.get(), "ada");
}

TEST(ObservedValue, CopyTakesValueButNoListeners) {
  vimo::ObservedValue<std::string> original;
  int calls = 0;
  original.changed.connect([&](const std::string&) { ++calls; });
  original.set("one");
  vimo::ObservedValue<std::string> copy(original);
  EXPECT_EQ(copy.value, "one");
  copy.set("two");
  // The single call is from original.set("one"); copy.set("two") reached no slot.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(original.value, "one");

  vimo::ObservedValue<std::string> assigned;
  assigned = original;
  assigned.set("three");
  EXPECT_EQ(calls, 1);
}

// The slot's exception leaves set(), but 7 is already stored because assignment precedes the
// signal.
TEST(ObservedValue, ThrowingSlotLeavesValueAssigned) {
  vimo::ObservedValue<int> v;
  v.changed.connect([](const int&) { throw std::runtime_error("slot"); });
  EXPECT_THROW(v.set(7), std::runtime_error);
  EXPECT_EQ(v.value, 7);
}

}  // namespace
