#include "contextual/module.hh"

#include <new>

#include "contextual/exports.hh"
#include "contextual/handler_factory.hh"
#include "vimo/lifetime/finally.hh"

namespace vorn {
namespace contextual {

std::atomic<std::int32_t> object_count{0};

}  // namespace contextual
}  // namespace vorn

using namespace vorn::contextual;
using namespace vorn::contextual::platform;

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  try {
    if (rclsid != handler_class_id) return CLASS_E_CLASSNOTAVAILABLE;
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    auto* factory = new (std::nothrow) HandlerFactory;
    if (factory == nullptr) return E_OUTOFMEMORY;
    // The creation reference goes whatever QueryInterface says: the caller's
    // is then the only one, and a refused request leaves no factory.
    vimo::SafeFinally release([factory] { factory->Release(); });
    return factory->QueryInterface(riid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT DllCanUnloadNow() { return object_count.load() == 0 ? S_OK : S_FALSE; }

HRESULT DllRegisterServer() { return S_OK; }

HRESULT DllUnregisterServer() { return S_OK; }
