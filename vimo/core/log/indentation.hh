#pragma once
// vimo/core/log/: the logger behind the log statements: filters, tags, text output.
// Indentation counters of the log: messages inside traced scopes nest.

#include <functional>
#include <memory>

#include <boost/thread/tss.hpp>

namespace vimo {
namespace log {

/// Indentation is the depth counter of the calling context (a thread, or a
/// coroutine when the scheduler provides one). It reads 1 at top level.
class Indentation {
 public:
  virtual ~Indentation() = default;
  /// The counter of the calling context.
  virtual int& indentation() = 0;
  void indent() { ++indentation(); }
  /// Asserts that the counter is at least 1.
  void unindent();
};

/// ThreadIndentation keeps one counter per operating-system thread.
class ThreadIndentation : public Indentation {
 public:
  int& indentation() override;

 private:
  boost::thread_specific_ptr<int> counter_;
};

using IndentationFactory = std::function<std::unique_ptr<Indentation>()>;

/// IndentationProvider is a plug-in that supplies another kind of counter;
/// `make` gets the factory of the providers registered before it.
class IndentationProvider {
 public:
  virtual ~IndentationProvider() = default;
  virtual std::unique_ptr<Indentation> make(const IndentationFactory& previous) = 0;
};

}  // namespace log
}  // namespace vimo
