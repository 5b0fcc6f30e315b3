/*
 * Checks that make_owned passes a move-only argument through to the constructor, and that a
 * constructor that throws leaves no live object behind, using a static count of living objects.
 */
#include "vimo/lifetime/make_owned.hh"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace vimo {
namespace {

struct Counted {
  static int alive;
  std::unique_ptr<std::string> held;
  Counted(std::unique_ptr<std::string> text, bool fail) : held(std::move(text)) {
    ++alive;
    if (fail) {
      // No destructor runs for an object whose constructor threw, so the count is taken back here
      // by hand.
      --alive;
      throw std::runtime_error("constructor failed");
    }
  }
  ~Counted() { --alive; }
};
int Counted::alive = 0;

TEST(MakeOwned, MovesOwnersInAndLeavesNothingWhenTheConstructorThrows) {
  auto text = std::make_unique<std::string>("moved");
  std::unique_ptr<Counted> made = make_owned<Counted>(std::move(text), false);
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ("moved", *made->held);
  EXPECT_EQ(1, Counted::alive);
  made.reset();
  auto lost = std::make_unique<std::string>("lost");
  EXPECT_THROW(make_owned<Counted>(std::move(lost), true), std::runtime_error);
  EXPECT_EQ(0, Counted::alive);
}

}  // namespace
}  // namespace vimo
