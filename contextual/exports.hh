#pragma once
// The module's entry points for the component-object side: the only
// symbols it exports besides the file manager's module entry points
// (nautilus/module.cc).

#include "contextual/platform/com.hh"

#define VORNMENU_EXPORT __attribute__((visibility("default")))

extern "C" {

/// The class factory of `rclsid` as its `riid` interface:
/// CLASS_E_CLASSNOTAVAILABLE for any class but the handler's, E_POINTER
/// for a null `ppv`, E_OUTOFMEMORY, or the factory's QueryInterface result.
VORNMENU_EXPORT vorn::contextual::platform::HRESULT DllGetClassObject(
    vorn::contextual::platform::REFCLSID rclsid, vorn::contextual::platform::REFIID riid,
    void** ppv);

/// S_OK when no handler, factory or server lock is alive, else S_FALSE.
VORNMENU_EXPORT vorn::contextual::platform::HRESULT DllCanUnloadNow();

/// S_OK; registration is the installer's job.
VORNMENU_EXPORT vorn::contextual::platform::HRESULT DllRegisterServer();
VORNMENU_EXPORT vorn::contextual::platform::HRESULT DllUnregisterServer();

}  // extern "C"
