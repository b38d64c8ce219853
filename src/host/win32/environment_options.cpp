/*
 * Supplies the COM objects from which WebView2 reads its start-up options: one holds the general
 * settings, the other describes the app's custom scheme. The options object creates the one
 * registration in its constructor and hands it out when the runtime asks for the list. Arrays go
 * out in COM task memory and interface pointers with a reference added, both for the caller to
 * release. Setters for browser arguments, language and target version store their value, while
 * those for single sign-on and the scheme's rights refuse with E_ACCESSDENIED.
 */
#include "host/win32/environment_options.hpp"

#include <vector>

namespace korva::host::win32 {
namespace {

// Both objects below are handed to the runtime once, on the UI thread.
class SchemeRegistration final : public ComObject<SchemeRegistration, ICoreWebView2CustomSchemeRegistration> {
 public:
  SchemeRegistration(std::wstring scheme, std::wstring origin)
      : scheme_(std::move(scheme)), origin_(std::move(origin)) {}

  // Any other interface id yields null, the sign that this object does not offer it.
  void* interface_for(REFIID riid) {
    const bool ours = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2CustomSchemeRegistration);
    return ours ? static_cast<ICoreWebView2CustomSchemeRegistration*>(this) : nullptr;
  }

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return co_task_copy(scheme_, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
    if (secure == nullptr) return E_POINTER;
    *secure = TRUE;  // storage and fetch behave as on https
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL /*value*/) override { return E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (count == nullptr || origins == nullptr) return E_POINTER;
    // The array and the string in it are separate allocations, because the caller frees each
    // origin and then the array. The outputs are written only once both exist, so a failure leaves
    // them untouched.
    auto* list = static_cast<LPWSTR*>(::CoTaskMemAlloc(sizeof(LPWSTR)));
    if (list == nullptr) return E_OUTOFMEMORY;
    // Until the outputs are set, nobody else knows the array, so a failed copy has to free it
    // here.
    if (const HRESULT copied = co_task_copy(origin_, &list[0]); FAILED(copied)) {
      ::CoTaskMemFree(list);
      return copied;
    }
    *count = 1;
    *origins = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 /*count*/, LPCWSTR* /*origins*/) override {
    return E_ACCESSDENIED;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has) override {
    if (has == nullptr) return E_POINTER;
    *has = TRUE;  // korva://app: the host names the origin
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL /*value*/) override { return E_ACCESSDENIED; }

 private:
  std::wstring scheme_;
  std::wstring origin_;
};

class EnvironmentOptions final
    : public ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  // The settings are copied, so later put_ calls change this object and not the caller's struct.
  explicit EnvironmentOptions(const EnvironmentSettings& settings) : settings_(settings) {
    ComPtr<ICoreWebView2CustomSchemeRegistration> scheme;
    // Attach takes the pointer over without an AddRef and so counts on the new object starting
    // with one reference. Plain assignment would add a second that nobody releases.
    scheme.Attach(new SchemeRegistration(settings.scheme, settings.allowed_origin));
    schemes_.push_back(std::move(scheme));
  }

  // The object has two interface bases, each with its own IUnknown part. IUnknown must always map
  // to the same one, since COM tells objects apart by that pointer.
  void* interface_for(REFIID riid) {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
      return static_cast<ICoreWebView2EnvironmentOptions*>(this);
    }
    // This interface is a separate base, not an extension of the first, so it needs a cast of its
    // own to reach the right vtable.
    if (IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions4))
      return static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    return nullptr;
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return co_task_copy(settings_.additional_browser_arguments, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    // Null is stored as empty text, since a std::wstring must not be assigned from a null pointer.
    settings_.additional_browser_arguments = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return co_task_copy(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return co_task_copy(settings_.target_browser_version, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    settings_.target_browser_version = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = FALSE;  // the page signs in to the Korva service only
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL /*allow*/) override {
    return E_ACCESSDENIED;
  }

  HRESULT STDMETHODCALLTYPE
  GetCustomSchemeRegistrations(UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (count == nullptr || registrations == nullptr) return E_POINTER;
    // Room for one pointer per registration, so for one as the constructor leaves it.
    auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        ::CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (list == nullptr) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < schemes_.size(); ++i) {
      list[i] = schemes_[i].Get();
      // The caller releases each pointer it receives. Without this AddRef that release would use
      // up the reference schemes_ holds.
      list[i]->AddRef();
    }
    *count = static_cast<UINT32>(schemes_.size());
    *registrations = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32 /*count*/,
                                                         ICoreWebView2CustomSchemeRegistration** /*list*/) override {
    return E_ACCESSDENIED;
  }

 private:
  EnvironmentSettings settings_;
  // Empty until put_Language is called; the constructor does not set it.
  std::wstring language_;
  // Keeps the registration alive as long as the options are; the list does not change after
  // construction, since its setter refuses.
  std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

// Returned through the first interface; the scheme list is reached by querying this pointer for
// ICoreWebView2EnvironmentOptions4.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(const EnvironmentSettings& settings) {
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  options.Attach(new EnvironmentOptions(settings));
  return options;
}

}  // namespace korva::host::win32
