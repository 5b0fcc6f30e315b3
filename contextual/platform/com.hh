#pragma once
// The component-object conventions the extension is written to: result codes,
// class and interface identifiers, and the reference-counted interfaces its
// objects offer. These are the extension's own declarations, holding only
// what its handler, factory and entry points use.

#include <cstdint>

namespace vorn {
namespace contextual {
namespace platform {

/// HRESULT is a result code: negative for a failure, zero or positive for
/// success; bits 16 to 26 name a facility and the low 16 bits a code.
using HRESULT = std::int32_t;

constexpr HRESULT make_hresult(bool failure, unsigned facility, unsigned code) {
  return static_cast<HRESULT>((failure ? 0x80000000u : 0u) | ((facility & 0x7ffu) << 16) |
                              (code & 0xffffu));
}
constexpr bool succeeded(HRESULT result) { return result >= 0; }
constexpr bool failed(HRESULT result) { return result < 0; }
constexpr unsigned hresult_code(HRESULT result) { return static_cast<unsigned>(result) & 0xffffu; }
constexpr unsigned hresult_facility(HRESULT result) {
  return (static_cast<unsigned>(result) >> 16) & 0x7ffu;
}

/// The facility of results that carry a system error number (errno).
constexpr unsigned facility_system = 7;
/// The result form of a system error number.
constexpr HRESULT hresult_from_system_error(int error) {
  return error == 0 ? 0 : make_hresult(true, facility_system, static_cast<unsigned>(error));
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007Au);

/// GUID is a 128-bit class or interface identifier.
struct GUID {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.data4[i] != b.data4[i]) return false;
  return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

/// IUnknown is the base of every interface: a reference count shared by all
/// interfaces of one object, and the way from one interface to another.
class IUnknown {
 public:
  /// Stores the object's `riid` interface in `*ppv` (with a new reference)
  /// and returns S_OK; E_NOINTERFACE (and a null `*ppv`) when the object has
  /// none; E_POINTER for a null `ppv`.
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  /// Adds a reference; returns the new count.
  virtual std::uint32_t AddRef() = 0;
  /// Drops a reference; the object destroys itself at 0. Returns the new count.
  virtual std::uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

/// IClassFactory makes the objects of one class.
class IClassFactory : public IUnknown {
 public:
  /// Makes an object and stores its `riid` interface in `*ppv`; `outer` must
  /// be null (no aggregation).
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  /// Holds (true) or lets go (false) of the module, so that it stays loaded.
  virtual HRESULT LockServer(bool lock) = 0;

 protected:
  ~IClassFactory() = default;
};

/// ComPointer holds one reference to an interface and drops it when it
/// goes.
///
///     ComPointer<IClassFactory> factory;
///     DllGetClassObject(class_id, IID_IClassFactory, factory.out());
template <class Interface>
class ComPointer {
 public:
  ComPointer() = default;
  ~ComPointer() { reset(); }
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  /// Where a call that hands out a reference stores it; drops the one held.
  void** out() {
    reset();
    return reinterpret_cast<void**>(&pointer_);
  }

  void reset() {
    if (pointer_ != nullptr) pointer_->Release();
    pointer_ = nullptr;
  }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace platform
}  // namespace contextual
}  // namespace vorn
