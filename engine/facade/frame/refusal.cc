// Why entries failed: one remembered refusal per calling thread.
#include <map>
#include <mutex>
#include <thread>

#include "engine/facade/api.hh"
#include "engine/facade/frame/limits.hh"
#include "engine/facade/frame/refusals.hh"
#include "engine/person_reasons.hh"
#include "vimo/core/assert.hh"

namespace engine {
namespace api {

namespace {

// The facade serves one engine at a time; these belong to it and are
// dropped with it. Guarded by refusal_mutex.
std::mutex refusal_mutex;
std::map<std::thread::id, Refusal> refusals;
Text creation_reason;

}  // namespace

namespace detail {

void entry_started() noexcept {
  try {
    std::lock_guard<std::mutex> lock(refusal_mutex);
    refusals.erase(std::this_thread::get_id());
  } catch (...) {
  }
}

void entry_refused(const std::string& action, std::int32_t code) noexcept {
  try {
    Refusal refusal{code, action, reason_for_person()};
    std::lock_guard<std::mutex> lock(refusal_mutex);
    // Threads that ended leave their entries; past the bound, any goes.
    if (refusals.size() >= limits::refusals_max && !refusals.count(std::this_thread::get_id()))
      refusals.erase(refusals.begin());
    refusals[std::this_thread::get_id()] = std::move(refusal);
  } catch (...) {
  }
}

void creation_refused(const std::string& reason) noexcept {
  try {
    std::lock_guard<std::mutex> lock(refusal_mutex);
    creation_reason = reason;
  } catch (...) {
  }
}

void forget_refusals() noexcept {
  std::lock_guard<std::mutex> lock(refusal_mutex);
  refusals.clear();
}

}  // namespace detail

Refusal last_refusal(Engine*) {
  // Refusals are the calling thread's, whatever handle its entry was given:
  // an entry refused for a null handle is found through any handle, or none.
  std::lock_guard<std::mutex> lock(refusal_mutex);
  auto found = refusals.find(std::this_thread::get_id());
  return found == refusals.end() ? Refusal{} : found->second;
}

Text creation_refusal() {
  std::lock_guard<std::mutex> lock(refusal_mutex);
  return creation_reason;
}

}  // namespace api
}  // namespace engine
