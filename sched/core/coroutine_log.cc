#include "sched/core/coroutine_log.hh"

#include "sched/core/scheduler.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/log.hh"
#include "vimo/lifetime/make_owned.hh"

VIMO_LOG_COMPONENT("sched.log");

namespace sched {

namespace {
const char* const tag_name = "coroutine";
const char* const no_coroutine = "-";
}  // namespace

std::string CoroutineTag::name() const { return tag_name; }

std::string CoroutineTag::content() const {
  Scheduler* s = current_scheduler();
  if (s == nullptr || s->current() == nullptr) return no_coroutine;
  return s->current()->name();
}

CoroutineIndentation::CoroutineIndentation(vimo::log::IndentationFactory factory)
    : factory_(std::move(factory)) {}

CoroutineIndentation::~CoroutineIndentation() = default;

std::unique_ptr<vimo::log::Indentation>& CoroutineIndentation::slot() {
  Scheduler* s = current_scheduler();
  Thread* coroutine = s != nullptr ? s->current() : nullptr;
  const void* key =
      coroutine != nullptr ? static_cast<const void*>(coroutine) : static_cast<const void*>(s);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(key);
  if (it != entries_.end()) return it->second;
  if (coroutine != nullptr) coroutine->signal_destructed().connect([this, key] { erase(key); });
  return entries_[key];
}

void CoroutineIndentation::erase(const void* key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(key);
  VIMO_ASSERT_MSG(it != entries_.end(), "no indentation kept for coroutine %s", key);
  entries_.erase(it);
}

vimo::log::Indentation& CoroutineIndentation::local() {
  std::unique_ptr<vimo::log::Indentation>& entry = slot();
  if (!entry) {
    if (!factory_) throw std::bad_function_call();
    entry = factory_();
  }
  return *entry;
}

int& CoroutineIndentation::indentation() { return local().indentation(); }

std::size_t CoroutineIndentation::entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

std::unique_ptr<vimo::log::Indentation> IndentationProvider::make(
    const vimo::log::IndentationFactory& factory) {
  return vimo::make_owned<CoroutineIndentation>(factory);
}

void register_coroutine_logging() {
  vimo::log::register_indentation_provider(vimo::make_owned<IndentationProvider>());
  vimo::log::register_tag(vimo::make_owned<CoroutineTag>());
}

}  // namespace sched
