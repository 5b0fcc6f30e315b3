/*
 * Keeps the scope depth, giving each thread its own counter, created as 1 on that thread's first
 * access.
 */
#include "vimo/core/log/indentation.hh"

#include "vimo/core/assert.hh"

namespace vimo {
namespace log {

void Indentation::unindent() {
  int& counter = indentation();
  VIMO_ASSERT(counter >= 1);
  --counter;
}

int& ThreadIndentation::indentation() {
  if (counter_.get() == nullptr) counter_.reset(new int(1));
  return *counter_;
}

}  // namespace log
}  // namespace vimo
