#pragma once
// The class factory of the context-menu handler.

#include <atomic>
#include <cstdint>

#include "contextual/module.hh"
#include "contextual/platform/com.hh"

namespace vorn {
namespace contextual {

/// HandlerFactory makes context-menu handlers for the file manager. It
/// counts as one live object of the module from construction to
/// destruction, and destroys itself at the Release that brings its count to
/// 0. No exception leaves a method.
class HandlerFactory final : public platform::IClassFactory {
 public:
  HandlerFactory() = default;
  virtual ~HandlerFactory() = default;
  HandlerFactory(const HandlerFactory&) = delete;
  HandlerFactory& operator=(const HandlerFactory&) = delete;

  platform::HRESULT QueryInterface(platform::REFIID riid, void** ppv) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;

  /// A new handler's `riid` interface: CLASS_E_NOAGGREGATION for an outer
  /// object, E_NOINTERFACE (and no handler left) for an interface it lacks,
  /// E_OUTOFMEMORY when it cannot be built.
  platform::HRESULT CreateInstance(platform::IUnknown* outer, platform::REFIID riid,
                                   void** ppv) override;
  /// Adds (true) or removes (false) one unit of the module's object count.
  platform::HRESULT LockServer(bool lock) override;

 private:
  CountedObject counted_;
  std::atomic<std::int32_t> references_{1};
};

}  // namespace contextual
}  // namespace vorn
