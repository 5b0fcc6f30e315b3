/*
 * Turns stack captures, failed assertions and log records into text, and keeps the logging state
 * shared by the whole process. Tags, indentation providers and the current indentation live in one
 * registry behind a recursive mutex: write() holds it while calling indentation(), which locks it
 * again. The indentation is built on first use and dropped when a provider registers, so the next
 * use builds it anew.
 */
#include <cxxabi.h>
#include <execinfo.h>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <typeindex>
#include <vector>
#include "vimo/assert.hh"
#include "vimo/backtrace.hh"
#include "vimo/log.hh"
namespace vimo {
Backtrace capture_backtrace() {
  void* a[64];
  int n = ::backtrace(a, 64);
  Backtrace b;
  for (int i = 0; i < n; ++i) { StackFrame f; f.address = reinterpret_cast<std::uintptr_t>(a[i]); b.push_back(f); }
  return b;
}
std::string demangle(const std::string& name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  // A name that cannot be demangled comes back unchanged. Otherwise the result is malloc'ed, hence
  // the copy and the free().
  if (!d) return name;
  std::string r(d);
  std::free(d);
  return r;
}
std::ostream& operator<<(std::ostream& out, const Backtrace& b) {
  // std::hex sticks to the stream; without the switch back to decimal, frame 10 would be numbered
  // "#a".
  for (std::size_t i = 0; i < b.size(); ++i) out << "#" << i << " 0x" << std::hex << b.frames()[i].address << std::dec << "\n";
  return out;
}
void assertion_failed(const std::string& e, const char* file, int line) {
  std::string m = format_string("assertion '%s' failed at %s:%s", e, file, line);
  // Only the variable's presence counts, not its value.
  if (std::getenv("VIMO_REAL_ASSERT")) { std::cerr << m << std::endl; std::abort(); }
  throw AssertError(m);
}
void unreachable() { std::abort(); }
namespace log {
namespace {
struct ThreadIndent : Indentation {
  // One depth per thread, so nesting in one thread does not shift another's lines.
  unsigned& indentation() override { thread_local unsigned d = 0; return d; }
  void indent() override { ++indentation(); }
  void unindent() override { --indentation(); }
};
struct Registry {
  std::recursive_mutex mutex;
  std::map<std::type_index, std::unique_ptr<Tag>> tags;
  std::map<std::type_index, std::unique_ptr<IndentationProvider>> providers;
  std::unique_ptr<Indentation> indentation;
};
Registry& registry() { static Registry r; return r; }
}  // namespace
bool enabled(Type type, Level level, const std::string&) {
  // Read once, on the first call; later changes to the environment have no effect. Unset or
  // non-numeric gives 0.
  static int l = std::getenv("VIMO_LOG_LEVEL") ? std::atoi(std::getenv("VIMO_LOG_LEVEL")) : 0;
  // With the variable at 2, info of level 2 passes and of level 3 does not; other types pass from
  // 1 up, whatever their level.
  return type != Type::info ? l >= 1 : level <= l;
}
Indentation& indentation() {
  auto& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  if (!r.indentation) {
    IndentationFactory f = [] { return std::unique_ptr<Indentation>(new ThreadIndent); };
    std::unique_ptr<Indentation> i = f();
    for (auto& p : r.providers) i = p.second->make(f);
    r.indentation = std::move(i);
  }
  return *r.indentation;
}
void write(Type, Level, const char* component, const std::string& message) {
  auto& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  std::string tags;
  for (auto& t : r.tags) tags += "[" + t.second->name() + ":" + t.second->content() + "]";
  std::cerr << tags << "[" << component << "] " << std::string(2 * indentation().indentation(), ' ') << message << std::endl;
}
void register_tag(std::unique_ptr<Tag> tag) {
  auto& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  auto& t = *tag;
  // One entry per type: a second tag with the same typeid replaces and destroys the first.
  r.tags[typeid(t)] = std::move(tag);
}
void register_indentation_provider(std::unique_ptr<IndentationProvider> p) {
  auto& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  auto& t = *p;
  r.providers[typeid(t)] = std::move(p);
  r.indentation.reset();
}
}  // namespace log
}  // namespace vimo
