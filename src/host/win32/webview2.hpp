#pragma once
// The WebView2 SDK's declarations and the small COM pieces the host hands the runtime: callback
// handlers over a function, and strings the runtime frees. The SDK's WRL helpers are not used.
#include <windows.h>
#include <objbase.h>
#include <wrl/client.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunknown-pragmas"
#include <WebView2.h>
#pragma GCC diagnostic pop
// COM objects end in their own Release, never through a base pointer's destructor: the interfaces
// have none by design, so this warning says nothing about the objects of these files.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace korva::host::win32 {

using Microsoft::WRL::ComPtr;

// What every object the host hands the runtime shares: a reference count, an end in its own Release,
// and QueryInterface answering what the derived class's `interface_for` names (null: not one of ours).
template <class Derived, class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = static_cast<Derived*>(this)->interface_for(riid);
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  ComObject() = default;
  ~ComObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

// One handler the runtime calls back, answering its own interface and IUnknown.
template <class Interface, class... Args>
class Handler final : public ComObject<Handler<Interface, Args...>, Interface> {
 public:
  Handler(const IID& iid, std::function<HRESULT(Args...)> invoke) : iid_(&iid), invoke_(std::move(invoke)) {}

  void* interface_for(REFIID riid) {
    return IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, *iid_) ? static_cast<Interface*>(this) : nullptr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

 private:
  const IID* iid_;
  std::function<HRESULT(Args...)> invoke_;
};

template <class Interface, class... Args>
ComPtr<Interface> make_handler_of(HRESULT (Interface::*)(Args...), const IID& iid,
                                  std::type_identity_t<std::function<HRESULT(Args...)>> invoke) {
  ComPtr<Interface> handler;
  handler.Attach(new Handler<Interface, Args...>(iid, std::move(invoke)));
  return handler;
}

// A handler of this interface (its IID beside it) calling `invoke` with the arguments of its Invoke.
template <class Interface, class Invoke>
ComPtr<Interface> make_handler(const IID& iid, Invoke&& invoke) {
  return make_handler_of(&Interface::Invoke, iid, std::forward<Invoke>(invoke));
}

// The object's other interface, or null: newer interfaces are absent on older runtimes. (ComPtr::As
// needs __uuidof, which mingw-w64 knows only for the system's own interfaces.)
template <class Wanted>
ComPtr<Wanted> query(IUnknown* object, const IID& iid) {
  ComPtr<Wanted> wanted;
  if (object != nullptr) object->QueryInterface(iid, reinterpret_cast<void**>(wanted.GetAddressOf()));
  return wanted;
}

// A string the runtime handed out, freed with the task allocator.
class CoTaskString {
 public:
  CoTaskString() = default;
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;
  ~CoTaskString() { ::CoTaskMemFree(text_); }
  LPWSTR* put() {
    ::CoTaskMemFree(text_);
    text_ = nullptr;
    return &text_;
  }
  [[nodiscard]] std::wstring_view view() const {
    return text_ != nullptr ? std::wstring_view(text_) : std::wstring_view();
  }

 private:
  LPWSTR text_ = nullptr;
};

// A copy the runtime frees: what every string getter of an object we hand it answers.
inline HRESULT co_task_copy(std::wstring_view text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return E_OUTOFMEMORY;
  text.copy(copy, text.size());
  copy[text.size()] = L'\0';
  *out = copy;
  return S_OK;
}

}  // namespace korva::host::win32
