/*
 * Checks that log tags and indentation follow whichever coroutine is running. An indentation
 * object is asked for a depth while coroutines switch, and it must answer from the entry of the
 * current one, made through the given factory. Outside a scheduler's run it falls back to a shared
 * entry, and the tag to a placeholder.
 */
#include "sched/core/coroutine_log.hh"

#include <gtest/gtest.h>

#include <memory>

#include "helpers.hh"
#include "sched/core/wait.hh"

namespace sched {
namespace {

struct PlainIndentation : vimo::log::Indentation {
  // An entry starts at 1, so a depth is one more than the number of `indent` calls.
  int depth = 1;
  int& indentation() override { return depth; }
};

vimo::log::IndentationFactory plain_factory() {
  return [] { return std::unique_ptr<vimo::log::Indentation>(new PlainIndentation); };
}

TEST(CoroutineTag, NamesTheRunningCoroutineOrAPlaceholder) {
  CoroutineTag tag;
  const std::string outside = tag.content();
  std::string inside;
  Scheduler scheduler;
  new Thread(
      scheduler, "tagged one", [&] { inside = tag.content(); }, true);
  scheduler.run();
  EXPECT_EQ("tagged one", inside);
  EXPECT_NE("tagged one", outside);
  EXPECT_FALSE(tag.name().empty());
}

// Interleaved coroutines keep their own depths; the thread between
// coroutines has a third one; a destroyed coroutine's entry goes away.
TEST(CoroutineIndentation, KeepsOneDepthPerCoroutine) {
  CoroutineIndentation indentation(plain_factory());
  int a_depth = 0, b_depth = 0;
  indentation.indent();  // no scheduler: the shared key
  Scheduler scheduler;
  new Thread(
      scheduler, "a",
      [&] {
        indentation.indent();
        indentation.indent();
        sched::yield();
        a_depth = indentation.indentation();
      },
      true);
  new Thread(
      scheduler, "b",
      [&] {
        indentation.indent();
        sched::yield();
        b_depth = indentation.indentation();
      },
      true);
  scheduler.run();
  // From a start of 1, two indents give a 3, and one each gives b and the thread 2. The yields
  // make a and b overlap, so a shared depth would come out larger.
  EXPECT_EQ(3, a_depth);
  EXPECT_EQ(2, b_depth);
  EXPECT_EQ(2, indentation.indentation());
  EXPECT_EQ(1u, indentation.entries());
}

TEST(CoroutineIndentation, EmptyFactoryFailsOnFirstUse) {
  // An empty factory is accepted here; calling it later is what throws.
  CoroutineIndentation indentation{vimo::log::IndentationFactory()};
  EXPECT_THROW(indentation.indentation(), std::bad_function_call);
}

TEST(IndentationProvider, MakesACoroutineIndentation) {
  IndentationProvider provider;
  std::unique_ptr<vimo::log::Indentation> made = provider.make(plain_factory());
  EXPECT_NE(nullptr, dynamic_cast<CoroutineIndentation*>(made.get()));
}

}  // namespace
}  // namespace sched
