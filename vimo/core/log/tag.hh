#pragma once
// Context tags written with every log message, and the process-wide
// registries through which other libraries plug in tags and indentation.

#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "vimo/core/log/indentation.hh"

namespace vimo {
namespace log {

/// Tag is a source of context for every message (process, thread, coroutine).
/// An empty content leaves the tag off the message.
class Tag {
 public:
  virtual ~Tag() = default;
  virtual std::string name() const = 0;
  virtual std::string content() const = 0;
};

/// The process identifier, under the name "pid".
class ProcessIdTag : public Tag {
 public:
  std::string name() const override;
  std::string content() const override;
};

/// The calling thread's identifier, under the name "tid".
class ThreadIdTag : public Tag {
 public:
  std::string name() const override;
  std::string content() const override;
};

constexpr const char* process_tag_name = "pid";
constexpr const char* thread_tag_name = "tid";

/// Registered tags, at most one per dynamic type, in registration order.
/// Filled during start-up only; no lock.
const std::vector<std::unique_ptr<Tag>>& tags();
/// Stores the tag unless one of its type is there already (then `tag` is
/// destroyed and nothing is signalled).
void register_tag(std::unique_ptr<Tag> tag);

const std::vector<std::unique_ptr<IndentationProvider>>& indentation_providers();
/// Stores the provider like `register_tag`; every logger then rebuilds its
/// indentation object.
void register_indentation_provider(std::unique_ptr<IndentationProvider> provider);

boost::signals2::signal<void(Tag*)>& tag_registered();
boost::signals2::signal<void(IndentationProvider*)>& indentation_provider_registered();

}  // namespace log
}  // namespace vimo
