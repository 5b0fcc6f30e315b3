/*
 * Captures call stacks as raw return addresses and turns them into named frames later. Reading,
 * appending and trimming go through resolve(), which moves pending addresses into frames_, while
 * size() counts both lists without a lookup. Since resolve() changes mutable members from const
 * methods, even const use of one Backtrace from several threads needs outside locking. Demangling
 * and the printed layout are handled here too.
 */
#include "vimo/core/backtrace.hh"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include <boost/format.hpp>

namespace vimo {

namespace {

constexpr int max_frames = 128;

StackFrame lookup(const void* address) {
  StackFrame frame;
  Dl_info info{};
  // dladdr knows exported symbols (we link with -rdynamic); anything else
  // gets an empty name rather than a neighbour's.
  if (dladdr(address, &info) != 0 && info.dli_sname != nullptr && info.dli_saddr != nullptr) {
    frame.mangled = info.dli_sname;
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence the std::free deleter.
    std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), &std::free);
    // A plain C name such as main does not demangle, so the linker's name is shown instead.
    frame.demangled = status == 0 && readable ? readable.get() : frame.mangled;
    frame.symbol = frame.demangled;
    frame.address = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    // A function starting at 0x1000 with a return address of 0x1024 gets offset 0x24.
    frame.offset =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) - frame.address);
  } else {
    frame.address = reinterpret_cast<std::uintptr_t>(address);
  }
  return frame;
}

}  // namespace

Backtrace::Backtrace(std::vector<StackFrame> frames) : frames_(std::move(frames)) {}

Backtrace Backtrace::from_addresses(const void* const* addresses, std::size_t count) {
  Backtrace result;
  result.pending_.assign(addresses, addresses + count);
  return result;
}

void Backtrace::resolve() const {
  // With nothing pending, frames_ is left untouched, so references to its elements survive further
  // reads.
  if (pending_.empty()) return;
  std::vector<StackFrame> resolved;
  resolved.reserve(pending_.size() + frames_.size());
  for (const void* address : pending_) resolved.push_back(lookup(address));
  for (auto& frame : frames_) resolved.push_back(std::move(frame));
  frames_ = std::move(resolved);
  pending_.clear();
}

const std::vector<StackFrame>& Backtrace::frames() const {
  resolve();
  return frames_;
}

std::size_t Backtrace::size() const { return pending_.size() + frames_.size(); }

void Backtrace::push_back(StackFrame frame) {
  resolve();
  frames_.push_back(std::move(frame));
}

void Backtrace::remove_common_outer_frames(const Backtrace& base) {
  resolve();
  const auto& other = base.frames();
  auto remaining = other.size();
  // Works inwards from the outermost end. A resolved frame's address is the start of its function,
  // so two calls from different places in one function count as shared: a, f, main against b, f,
  // main leaves a.
  while (!frames_.empty() && remaining > 0 &&
         frames_.back().address == other[remaining - 1].address) {
    frames_.pop_back();
    --remaining;
  }
}

Backtrace capture_backtrace() {
  void* addresses[max_frames];
  int count = ::backtrace(addresses, max_frames);
  return Backtrace::from_addresses(addresses, count > 0 ? static_cast<std::size_t>(count) : 0);
}

std::string demangle(const std::string& name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
  if (status == 0 && readable) return readable.get();
  const char* reason = "invalid argument";
  if (status == -1)
    reason = "memory allocation failure";
  else if (status == -2)
    reason = "not a valid name under the C++ ABI mangling rules";
  // The format is parsed once; each call fills in a copy, because the % operator changes the
  // object it is applied to.
  static const boost::format failure("%s: demangling failure: %s");
  throw std::runtime_error((boost::format(failure) % name % reason).str());
}

std::ostream& operator<<(std::ostream& out, const StackFrame& frame) {
  // Full pointer width: two hexadecimal digits per byte.
  const std::string address_format = "0x%0" + std::to_string(2 * sizeof(void*)) + "x: ";
  // With 8-byte pointers the format built above is "0x%016x: ".
  out << boost::format(address_format) % frame.address;
  if (!frame.symbol.empty())
    out << boost::format("%s +0x%x") % frame.symbol % frame.offset;
  else
    out << "???";
  return out;
}

std::string to_string(const StackFrame& frame) {
  std::ostringstream text;
  text << frame;
  return text.str();
}

std::ostream& operator<<(std::ostream& out, const Backtrace& backtrace) {
  const auto& frames = backtrace.frames();
  if (frames.empty()) return out;
  // The number of digits in the frame count: 128 frames give a logarithm of about 2.1 and so width
  // 3. The empty case has to return earlier, as the logarithm of 0 is not finite.
  const int width = static_cast<int>(std::log10(static_cast<float>(frames.size()))) + 1;
  const std::string line_format = "#%-" + std::to_string(width) + "d %s\n";
  for (std::size_t i = 0; i < frames.size(); ++i)
    out << boost::format(line_format) % i % to_string(frames[i]);
  return out;
}

}  // namespace vimo
