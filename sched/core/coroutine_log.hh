#pragma once
// The logger's view of coroutines: a tag naming the running coroutine and
// an indentation depth per coroutine.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "vimo/core/log/indentation.hh"
#include "vimo/core/log/tag.hh"

namespace sched {

/// CoroutineTag adds the running coroutine's name to every log line.
class CoroutineTag : public vimo::log::Tag {
 public:
  std::string name() const override;
  /// The running coroutine's name, or a placeholder outside coroutines.
  std::string content() const override;
};

/// CoroutineIndentation keeps one indentation object per coroutine (one
/// per scheduler between coroutines, one shared by threads without
/// scheduler), so interleaved coroutines do not shift each other's lines.
class CoroutineIndentation : public vimo::log::Indentation {
 public:
  explicit CoroutineIndentation(vimo::log::IndentationFactory factory);
  ~CoroutineIndentation() override;

  int& indentation() override;

  /// Entries currently kept (for tests).
  std::size_t entries() const;

 private:
  vimo::log::Indentation& local();
  std::unique_ptr<vimo::log::Indentation>& slot();
  void erase(const void* key);

  vimo::log::IndentationFactory factory_;
  std::unordered_map<const void*, std::unique_ptr<vimo::log::Indentation>> entries_;
  mutable std::mutex mutex_;
};

/// IndentationProvider makes the logger's indentation coroutine-aware.
class IndentationProvider : public vimo::log::IndentationProvider {
 public:
  std::unique_ptr<vimo::log::Indentation> make(
      const vimo::log::IndentationFactory& factory) override;
};

/// Registers the tag and the provider with the logger; done once by the
/// scheduler's static initialisation.
void register_coroutine_logging();

}  // namespace sched
