/*
 * Checks ScopedInstance, which builds a value, lends it to one run() and destroys it, and
 * LazyValue, which computes on first use. Probe counts its destructions and can throw from its
 * destructor, so the tests can see which exception reaches the caller.
 */
#include "vimo/lifetime/scoped_instance.hh"

#include <gtest/gtest.h>

#include "vimo/lifetime/lazy_value.hh"

namespace {

// Records its life in the counters it is given.
struct Probe {
  Probe(int& destroyed, bool throw_on_destroy)
      : destroyed(destroyed), throw_on_destroy(throw_on_destroy) {}
  // Destructors are noexcept by default, and without noexcept(false) this throw would end the
  // process.
  ~Probe() noexcept(false) {
    ++destroyed;
    if (throw_on_destroy) throw vimo::Error("destructor failed");
  }
  int& destroyed;
  bool throw_on_destroy;
};

// If both the action and the destructor throw, the caller sees the destructor's exception.
TEST(ScopedInstance, ExceptionPolicyTable) {
  struct Case {
    bool action_throws, destructor_throws;
    const char* reaching;  // the exception text the caller sees, or null
  } cases[] = {
      {false, false, nullptr},
      {true, false, "action failed"},
      {false, true, "destructor failed"},
      {true, true, "destructor failed"},
  };
  for (const auto& c : cases) {
    int destroyed = 0;
    vimo::ScopedInstance<Probe> holder(destroyed, c.destructor_throws);
    std::string seen;
    try {
      holder.run([&](Probe& probe) {
        EXPECT_EQ(probe.destroyed, 0);
        if (c.action_throws) throw vimo::Error("action failed");
      });
    } catch (const vimo::Error& e) {
      seen = e.what();
    }
    EXPECT_EQ(seen, c.reaching ? c.reaching : "");
    // Checked while the holder is still in scope: run() itself destroyed the value.
    EXPECT_EQ(destroyed, 1);
  }
}

TEST(ScopedInstance, RunsOnlyOnce) {
  int destroyed = 0;
  vimo::ScopedInstance<Probe> holder(destroyed, false);
  holder.run([](Probe&) {});
  EXPECT_THROW(holder.run([](Probe&) {}), vimo::AssertError);
  EXPECT_EQ(destroyed, 1);
}

TEST(ScopedInstance, UnusedHolderDestroysItsValue) {
  int runs = 0;
  {
    vimo::ScopedInstance<vimo::Finally> guard([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
  // A failing destruction without run is reported, never thrown.
  EXPECT_NO_THROW({ vimo::ScopedInstance<vimo::Finally> guard([] { throw vimo::Error("x"); }); });
}

TEST(LazyValue, ComputesOnceOnFirstUse) {
  int calls = 0;
  // Both lambdas share `calls`, so running this one as well would raise the final count to 2.
  vimo::LazyValue<std::string> unused([&] { return std::to_string(++calls); });
  vimo::LazyValue<std::string> value([&] { return std::to_string(++calls); });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(value.get(), "1");
  EXPECT_EQ(vimo::format_string("%s", value), "1");
  EXPECT_EQ(calls, 1);
}

}  // namespace
