#include "vimo/core/log/tag.hh"

#include <sstream>
#include <thread>
#include <typeinfo>

#include "vimo/core/environment.hh"

namespace vimo {
namespace log {

namespace {

template <class T>
bool store(std::vector<std::unique_ptr<T>>& registry, std::unique_ptr<T>& item) {
  for (const auto& present : registry)
    if (typeid(*present) == typeid(*item)) return false;
  registry.push_back(std::move(item));
  return true;
}

// The registries and their signals are never destroyed, as the process
// logger is not: a pool thread let go at the end of its scheduler may still
// log while static objects are destroyed at exit.
std::vector<std::unique_ptr<Tag>>& tag_registry() {
  static auto* registry = new std::vector<std::unique_ptr<Tag>>;
  return *registry;
}

std::vector<std::unique_ptr<IndentationProvider>>& provider_registry() {
  static auto* registry = new std::vector<std::unique_ptr<IndentationProvider>>;
  return *registry;
}

// The two tags of this library are registered at start-up.
const bool standard_tags_registered = [] {
  register_tag(std::make_unique<ProcessIdTag>());
  register_tag(std::make_unique<ThreadIdTag>());
  return true;
}();

}  // namespace

std::string ProcessIdTag::name() const { return process_tag_name; }
std::string ProcessIdTag::content() const {
  std::ostringstream text;
  text << process_id();
  return text.str();
}

std::string ThreadIdTag::name() const { return thread_tag_name; }
std::string ThreadIdTag::content() const {
  std::ostringstream text;
  text << std::this_thread::get_id();
  return text.str();
}

boost::signals2::signal<void(Tag*)>& tag_registered() {
  static auto* signal = new boost::signals2::signal<void(Tag*)>;
  return *signal;
}

boost::signals2::signal<void(IndentationProvider*)>& indentation_provider_registered() {
  static auto* signal = new boost::signals2::signal<void(IndentationProvider*)>;
  return *signal;
}

const std::vector<std::unique_ptr<Tag>>& tags() { return tag_registry(); }

void register_tag(std::unique_ptr<Tag> tag) {
  Tag* stored = tag.get();
  if (store(tag_registry(), tag)) tag_registered()(stored);
}

const std::vector<std::unique_ptr<IndentationProvider>>& indentation_providers() {
  return provider_registry();
}

void register_indentation_provider(std::unique_ptr<IndentationProvider> provider) {
  IndentationProvider* stored = provider.get();
  if (store(provider_registry(), provider)) indentation_provider_registered()(stored);
}

}  // namespace log
}  // namespace vimo
