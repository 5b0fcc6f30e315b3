#pragma once
// Recorded call stacks and readable type names.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace vimo {

/// StackFrame is one recorded frame of a call stack: the function it lies in
/// and where.
struct StackFrame {
  std::string symbol;          ///< function name; empty when the lookup found none
  std::string mangled;         ///< the name as the linker knows it
  std::string demangled;       ///< the readable name
  std::uintptr_t address = 0;  ///< start of the function (or the return address when unknown)
  std::uint32_t offset = 0;    ///< return address minus `address`
};

/// Backtrace is a recorded call stack, innermost frame first.
///
/// Capturing only stores return addresses; the symbols are looked up the
/// first time the frames are read or printed, so building an exception stays
/// cheap.
class Backtrace {
 public:
  Backtrace() = default;

  /// Wraps already resolved frames.
  explicit Backtrace(std::vector<StackFrame> frames);

  /// Builds a backtrace from raw return addresses, resolved lazily.
  static Backtrace from_addresses(const void* const* addresses, std::size_t count);

  /// The frames, resolving symbols on first use.
  const std::vector<StackFrame>& frames() const;

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const StackFrame& operator[](std::size_t i) const { return frames()[i]; }
  void push_back(StackFrame frame);

  /// Removes the outermost frames this backtrace shares (by address) with
  /// `base`, stopping at the first difference.
  void remove_common_outer_frames(const Backtrace& base);

 private:
  void resolve() const;

  mutable std::vector<const void*> pending_;  // unresolved return addresses
  mutable std::vector<StackFrame> frames_;
};

/// Records the calling thread's stack (at most 128 frames, innermost first;
/// frame 0 is the capturing function itself).
Backtrace capture_backtrace();

/// Returns the readable form of a mangled type name.
/// Throws std::runtime_error "<name>: demangling failure: <reason>".
std::string demangle(const std::string& name);

/// Writes "0x<address>: <symbol> +0x<offset>" or "0x<address>: ???".
std::ostream& operator<<(std::ostream& out, const StackFrame& frame);
/// Writes one line per frame, "#<index> <frame>\n", the index left-aligned.
std::ostream& operator<<(std::ostream& out, const Backtrace& backtrace);

std::string to_string(const StackFrame& frame);

}  // namespace vimo
