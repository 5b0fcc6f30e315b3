/*
 * Creates context-menu handlers on request and manages the factory's own lifetime by reference
 * count. CreateInstance builds a handler, asks it for the wanted interface and then gives up its
 * own reference, so the handler's count alone decides whether it survives.
 */
#include "contextual/handler_factory.hh"

#include <new>

#include "contextual/handler.hh"

namespace vorn {
namespace contextual {

using namespace platform;

HRESULT HandlerFactory::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  *ppv = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

std::uint32_t HandlerFactory::AddRef() {
  return static_cast<std::uint32_t>(references_.fetch_add(1) + 1);
}

std::uint32_t HandlerFactory::Release() {
  const std::int32_t left = references_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return static_cast<std::uint32_t>(left);
}

HRESULT HandlerFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  Handler* handler = nullptr;
  try {
    // The nothrow form covers only the handler's own memory, giving null; its constructor can
    // still throw while building the entries or the picture, hence the handlers below.
    handler = new (std::nothrow) Handler;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
  if (handler == nullptr) return E_OUTOFMEMORY;
  // The count goes from 1 to 2 on success and stays at 1 on failure.
  const HRESULT result = handler->QueryInterface(riid, ppv);
  // After a successful request the caller holds the only reference; after a
  // failed one this destroys the handler.
  handler->Release();
  return result;
}

HRESULT HandlerFactory::LockServer(bool lock) {
  // Each lock needs a matching unlock, or the module's count never returns to 0.
  if (lock)
    object_count.fetch_add(1);
  else
    object_count.fetch_sub(1);
  return S_OK;
}

}  // namespace contextual
}  // namespace vorn
